// Every scene file loads, and a broken one says what is broken.
#include "support/test_app.h"

#include "registry/AppScripts.h"
#include "platform/core/scene_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string assets() {
    return std::string(LL_SOURCE_DIR) + "/assets";
}

struct Broken {
    const char* name;
    const char* text;
    const char* message;  // a part the error must hold
};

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

TEST(SceneFiles, AFailedLoadKeepsTheCurrentScreen) {
    lltest::TestApp app;
    app.goHome();
    app.engine->scenes().load("NoSuchScene");
    app.step(2);
    EXPECT_EQ(app.scene(), "HomeScene");
}
