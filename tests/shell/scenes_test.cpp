// Every scene file loads, and a broken one says what is broken.
#include "support/test_app.h"

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scene_loader.h"
#include "registry/AppScripts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string assets() {
    return std::string(LL_SOURCE_DIR) + "/assets";
}

struct Broken {
    const char* name;
    std::string text;
    const char* message;  // a part the error must hold
};

// Templates t0 … t<n-1>, each using the next `fanOut` times; t<n-1> is a leaf.
std::string templateChain(int n, int fanOut) {
    ll::Json templates = ll::Json::object();
    for (int i = 0; i < n; ++i) {
        ll::Json t = {{"name", "n" + std::to_string(i)}};
        if (i + 1 < n) {
            t["children"] = ll::Json::array();
            for (int k = 0; k < fanOut; ++k)
                t["children"].push_back({{"use", "t" + std::to_string(i + 1)}});
        }
        templates["t" + std::to_string(i)] = t;
    }
    return ll::Json{{"templates", templates}, {"objects", {{{"use", "t0"}}}}}.dump();
}

// Each template hands its child a value four times its own.
std::string growingVars(int n) {
    ll::Json templates = ll::Json::object();
    for (int i = 0; i < n; ++i) {
        ll::Json t = {{"name", "${v}"}};
        if (i + 1 < n)
            t["children"] = {
                {{"use", "g" + std::to_string(i + 1)}, {"vars", {{"v", "${v}${v}${v}${v}"}}}}};
        templates["g" + std::to_string(i)] = t;
    }
    return ll::Json{{"templates", templates},
                    {"objects", {{{"use", "g0"}, {"vars", {{"v", std::string(200, 'x')}}}}}}}
        .dump();
}

std::string deepObjects(int depth) {
    std::string s = R"({"objects":[)";
    for (int i = 0; i < depth; ++i) s += R"({"name":"o","children":[)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
}

}  // namespace

TEST(SceneFiles, EveryFileLoads) {
    registerAppScripts();
    lltest::TestApp app;  // the splash's survivors, which other scenes may bind to
    int count = 0;
    for (auto& entry : std::filesystem::directory_iterator(assets() + "/scenes")) {
        if (entry.path().extension() != ".json") continue;
        std::string name = entry.path().stem().string();
        EXPECT_NO_THROW(ll::loadSceneFile(assets(), name, &app.engine->scenes().persistent()))
            << name;
        ++count;
    }
    EXPECT_GE(count, 8);
}

TEST(SceneFiles, BrokenReferencesNameTheFileObjectAndField) {
    registerAppScripts();
    const Broken cases[] = {
        {"missing object",
         R"({"objects":[{"name":"Home","components":[{"type":"HomeScript","mainScreenPanel":"Canvas/nope"}]}]})",
         "broken.json: object 'Home': component HomeScript: field 'mainScreenPanel': no object at "
         "path 'Canvas/nope'"},
        {"unknown field",
         R"({"objects":[{"name":"Home","components":[{"type":"HomeScript","mainPanel":"Home"}]}]})",
         "object 'Home': component HomeScript: no field 'mainPanel'"},
        {"unknown operation",
         R"({"objects":[{"name":"Home","components":[{"type":"HomeScript"}]},
            {"name":"Canvas","children":[{"name":"StartBtn","components":[{"type":"Button","onClick":"HomeScript.StartBt"}]}]}]})",
         "object 'Canvas/StartBtn': component Button: field 'onClick': binding "
         "'HomeScript.StartBt': HomeScript has no operation 'StartBt'"},
        {"bad bound value",
         R"({"objects":[{"name":"L","components":[{"type":"LevelSelectionScript"},{"type":"Button","onClick":"LevelSelectionScript.SelectLevel:x"}]}]})",
         "'x' is not a value of the operation's kind"},
        {"missing value",
         R"({"objects":[{"name":"L","components":[{"type":"LevelSelectionScript"},{"type":"Button","onClick":"LevelSelectionScript.SelectLevel"}]}]})",
         "the operation needs a value"},
        {"no target",
         R"({"objects":[{"name":"B","components":[{"type":"Button","onClick":"ExitScript.exitYes"}]}]})",
         "no ExitScript in the scene"},
        {"missing picture",
         R"({"objects":[{"name":"P","components":[{"type":"Image","sprite":"ui/nothing-here"}]}]})",
         "object 'P': component Image: field 'sprite': no picture asset 'ui/nothing-here'"},
        {"path outside assets",
         R"({"objects":[{"name":"P","components":[{"type":"Image","sprite":"../etc/passwd"}]}]})",
         "must stay inside the asset folder"},
        {"wrong component kind",
         R"({"objects":[{"name":"H","components":[{"type":"HomeScript","music":"H"}]}]})",
         "field 'music': object 'H' has no Toggle component"},
        {"unknown type", R"({"objects":[{"name":"X","components":[{"type":"Nope"}]}]})",
         "object 'X': unknown component type 'Nope'"},
        {"not json", R"({"objects": [)", "broken.json: not valid JSON"},
        {"template var", R"({"objects":[{"use":"button","vars":{"op":"A"}}]})",
         "template 'button' needs a value for ${"},
        // A variable's name that reads as JSON once pasted between two strings.
        {"json in a var name",
         R"({"templates":{"t":{"name":"x${","components":[{"type":"Text","text":"}"}]}},
             "objects":[{"use":"t","vars":{"\",\"components\":[],\"y\":\"":1}}]})",
         "broken.json: object '(entry 1)': template 't' needs a value for ${ in 'name'"},
        {"braces in a var name",
         R"({"templates":{"t":{"name":"${a}"}},"objects":[{"use":"t","vars":{"a}":1,"a":2}}]})",
         "object '(entry 1)': 'vars': 'a}' is not a variable name"},
        {"self use",
         R"({"templates":{"t":{"name":"a","children":[{"use":"t"}]}},"objects":[{"use":"t"}]})",
         "object 'a/(entry 1)': template 't' uses itself (t → t)"},
        {"mutual use",
         R"({"templates":{"t":{"name":"a","children":[{"use":"u"}]},"u":{"name":"b","children":[{"use":"t"}]}},
             "objects":[{"name":"Root","children":[{"use":"t"}]}]})",
         "object 'Root/a/b/(entry 1)': template 't' uses itself (t → u → t)"},
        {"doubling templates", templateChain(16, 2), "the scene has more than 20000 objects"},
        {"long template chain", templateChain(20, 1), "more than 16 deep"},
        {"growing values", growingVars(12), "a filled-in text grows past 65536 bytes in 'v'"},
        {"deep json", deepObjects(200), "broken.json: not valid JSON: line 1, column"},
        {"template not an object", R"({"templates":{"t":[1]},"objects":[{"use":"t"}]})",
         "template 't' must be a JSON object"},
        {"bad buildIf", R"({"objects":[{"name":"T","buildIf":{"pref":"SelectedTrack","is":"3"}}]})",
         "object 'T': 'buildIf' is {\"pref\": \"<key>\", \"is\": <whole number>}"},
    };
    for (const Broken& b : cases) {
        try {
            ll::loadSceneText(b.text, "broken.json", "Broken", assets(), nullptr);
            ADD_FAILURE() << b.name << ": loaded";
        } catch (const ll::SceneLoadError& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos)
                << b.name << ": " << e.what();
        }
    }
}

TEST(SceneFiles, AnObjectBuiltOnlyForOnePreferenceValueLeavesAnEmptyPlaceAndEmptyReferences) {
    registerAppScripts();
    const std::string text = R"({"objects":[
        {"name":"Tracks","children":[
          {"name":"Track0","buildIf":{"pref":"SelectedTrack","is":0},
           "children":[{"name":"Start","components":[{"type":"Toggle"}]}]},
          {"name":"Track1","buildIf":{"pref":"SelectedTrack","is":1},
           "components":[{"type":"Button"}],
           "children":[{"name":"Start","components":[{"type":"Button"}]}]}]},
        {"name":"Home","components":[{"type":"HomeScript","music":"Tracks/Track0/Start",
           "mainScreenPanel":"Tracks/Track0/Start","levelSelectionPanel":"Tracks/Track1/Start"}]}]})";
    ll::Prefs prefs(":memory:");
    prefs.setInt("SelectedTrack", 1);
    auto scene = ll::loadSceneText(text, "t.json", "T", assets(), nullptr, nullptr, &prefs);
    ll::Object* skipped = scene->findPath("Tracks/Track0");
    ASSERT_NE(skipped, nullptr) << "its place among its siblings is kept";
    EXPECT_EQ(skipped->childCount(), 0u);
    EXPECT_EQ(scene->findPath("Tracks")->child(1)->name(), "Track1");
    EXPECT_NE(scene->findPath("Tracks/Track1/Start"), nullptr);
    EXPECT_NE(scene->findPath("Tracks/Track1")->getComponent<ll::Button>(), nullptr);
    ll::Component& home = *scene->findPath("Home")->components().front();
    auto field = [&](const char* name) { return home.classInfo().field(name)->get(home); };
    EXPECT_EQ(field("mainScreenPanel"), ll::Json())
        << "a reference under the unbuilt track is empty";
    EXPECT_EQ(field("music"), ll::Json());
    EXPECT_EQ(field("levelSelectionPanel"), "Tracks/Track1/Start");
    // A path that is wrong stays an error, also under an unbuilt object's name.
    std::string wrong = text;
    wrong.replace(wrong.find("\"Tracks/Track1/Start\""), 21, "\"Tracks/Track2/Start\"");
    EXPECT_THROW(ll::loadSceneText(wrong, "t.json", "T", assets(), nullptr, nullptr, &prefs),
                 ll::SceneLoadError);
    // Without a preference store everything is built (the file checks load every track).
    auto all = ll::loadSceneText(text, "t.json", "T", assets(), nullptr);
    EXPECT_NE(all->findPath("Tracks/Track0/Start"), nullptr);
    EXPECT_NE(all->findPath("Tracks/Track1/Start"), nullptr);
}

// The same faults reached through a scene change of the running app: logged
// with the file's name, and the current screen stays.
TEST(SceneFiles, ALoaderFailureNeverThrowsOutOfASceneChange) {
    registerAppScripts();
    lltest::TempDir assetDir;
    std::filesystem::create_directories(assetDir.path() + "/scenes");
    ll::writeFileAtomically(assetDir.path() + "/scenes/Start.json",
                            R"({"objects":[{"name":"S"}]})");
    const std::pair<const char*, std::string> files[] = {
        {"VarName", R"({"templates":{"t":{"name":"x${","components":[{"type":"Text","text":"}"}]}},
                        "objects":[{"use":"t","vars":{"\",\"y\":\"":1}}]})"},
        {"Doubling", templateChain(30, 2)},
        {"Deep", deepObjects(100000)},
    };
    for (auto& [name, text] : files)
        ll::writeFileAtomically(assetDir.path() + "/scenes/" + name + ".json", text);
    ll::EngineOptions o;
    o.dataDir = assetDir.path();
    o.prefsFile = ":memory:";
    o.assetDir = assetDir.path();
    ll::Engine engine(std::move(o));
    ASSERT_TRUE(engine.start("Start"));
    for (auto& [name, text] : files) {
        engine.scenes().load(name);
        ASSERT_NO_THROW(engine.frame(1.0 / 60));
        EXPECT_EQ(engine.scenes().activeSceneName(), "Start");
        EXPECT_TRUE(ll::log().linesSince(0).back().text.find(std::string(name) + ".json: ") !=
                    std::string::npos)
            << ll::log().linesSince(0).back().text;
    }
}

TEST(SceneFiles, AFailedLoadKeepsTheCurrentScreen) {
    lltest::TestApp app;
    app.goHome();
    app.engine->scenes().load("NoSuchScene");
    app.step(2);
    EXPECT_EQ(app.scene(), "HomeScene");
}
