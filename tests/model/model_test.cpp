// Reading glTF models on the CPU: what a good file holds, and bad files
// that must end in an error naming the file, never a crash.
#include "platform/model/model.h"
#include "platform/core/base64.h"
#include "platform/core/json.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// A unit square (two triangles) in the x-z plane under a parent node moved
// 2 m up and a child node turned 90° about y and moved 1 m along x.
ll::Json squareModel() {
    const float pos[] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::uint16_t idx[] = {0, 2, 1, 0, 3, 2};
    std::string bytes(reinterpret_cast<const char*>(pos), sizeof pos);
    bytes.append(reinterpret_cast<const char*>(uv), sizeof uv);
    bytes.append(reinterpret_cast<const char*>(idx), sizeof idx);
    return {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}}}},
        {"nodes",
         {{{"name", "Root"}, {"translation", {0, 2, 0}}, {"children", {1}}},
          {{"name", "Square"},
           {"mesh", 0},
           {"translation", {1, 0, 0}},
           {"rotation", {0, 0.70710678, 0, 0.70710678}}}}},
        {"meshes",
         {{{"name", "square"},
           {"primitives",
            {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}},
              {"indices", 2},
              {"material", 0}}}}}}},
        {"materials",
         {{{"name", "Paint"},
           {"pbrMetallicRoughness",
            {{"baseColorFactor", {0.8, 0.1, 0.1, 1}}, {"baseColorTexture", {{"index", 0}}}}}}}},
        {"textures", {{{"source", 0}}}},
        {"images", {{{"uri", "textures/paint.png"}}}},
        {"buffers",
         {{{"byteLength", bytes.size()},
           {"uri", "data:application/octet-stream;base64," + ll::base64Encode(bytes)}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 48}},
          {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 32}},
          {{"buffer", 0}, {"byteOffset", 80}, {"byteLength", 12}}}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", 4},
           {"type", "VEC3"},
           {"min", {0, 0, 0}},
           {"max", {1, 0, 1}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 4}, {"type", "VEC2"}},
          {{"bufferView", 2}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}}}},
    };
}

// Nodes each the child of the one before.
ll::Json nodeChain(int n) {
    ll::Json nodes = ll::Json::array();
    for (int i = 0; i < n; ++i) {
        ll::Json node = {{"name", "n" + std::to_string(i)}};
        if (i + 1 < n) node["children"] = {i + 1};
        nodes.push_back(node);
    }
    return nodes;
}

std::string write(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::string file = dir + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

bool near(ll::Vec3 a, ll::Vec3 b) {
    return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f &&
           std::abs(a.z - b.z) < 1e-4f;
}

}  // namespace

TEST(Model, ReadsMeshesMaterialsAndTheNodeTree) {
    lltest::TempDir dir;
    std::string file = write(dir.path(), "square.gltf", squareModel().dump());
    std::string error;
    auto model = ll::loadModel(file, &error);
    ASSERT_TRUE(model) << error;

    ASSERT_EQ(model->nodes.size(), 2u);
    EXPECT_EQ(model->roots, std::vector<int>{0});
    EXPECT_EQ(model->nodes[1].parent, 0);
    EXPECT_EQ(model->nodes[1].name, "Square");
    const ll::ModelPrimitive& p = model->meshes.at(0).primitives.at(0);
    EXPECT_EQ(p.vertices.size(), 4u);
    EXPECT_EQ(p.indices.size(), 6u);
    EXPECT_NEAR(p.vertices[2].uv.x, 1, 1e-6);
    // No normals in the file: made from the faces, facing up.
    EXPECT_TRUE(near(p.vertices[0].normal, {0, 1, 0}));
    const ll::ModelMaterial& m = model->materials.at(0);
    EXPECT_EQ(m.name, "Paint");
    EXPECT_NEAR(m.baseColor.r, 0.8f, 1e-6);
    EXPECT_EQ(m.texture, dir.path() + "/textures/paint.png")
        << "pictures are found beside the file";

    // Square turned 90° about y ((x, z) → (z, −x)), then moved by (1, 2, 0).
    EXPECT_TRUE(near(model->bounds.min, {1, 2, -1}));
    EXPECT_TRUE(near(model->bounds.max, {2, 2, 0}));
    std::vector<ll::ModelBatch> baked = ll::bakeModel(*model);
    ASSERT_EQ(baked.size(), 1u);
    EXPECT_TRUE(near(baked[0].vertices[1].position, {1, 2, -1}));
    EXPECT_TRUE(near(baked[0].vertices[1].normal, {0, 1, 0}));
    ll::TriangleSoup soup = ll::modelTriangles(*model);
    EXPECT_EQ(soup.positions.size(), 4u);
    EXPECT_EQ(soup.indices.size(), 6u);
}

TEST(Model, FoundByAssetNameOnceAndKept) {
    lltest::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/models");
    write(dir.path() + "/models", "square.gltf", squareModel().dump());
    auto a = ll::findModel(dir.path(), "models/square.gltf");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, ll::findModel(dir.path(), "models/square.gltf")) << "read once";
    EXPECT_FALSE(ll::findModel(dir.path(), "models/none.gltf"));
    EXPECT_FALSE(ll::findModel(dir.path(), "../square.gltf")) << "names stay in the asset folder";
}

struct BadModel {
    const char* name;
    std::function<std::string()> bytes;  // null: no file at all
    const char* says;                    // part of the error
};

class ModelBadInput : public ::testing::TestWithParam<BadModel> {};

TEST_P(ModelBadInput, IsAnErrorNamingTheFile) {
    lltest::TempDir dir;
    std::string file = dir.path() + "/car.gltf";
    if (GetParam().bytes) write(dir.path(), "car.gltf", GetParam().bytes());
    std::string error;
    auto model = ll::loadModel(file, &error);
    EXPECT_FALSE(model);
    EXPECT_NE(error.find("'" + file + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

namespace {

std::string edited(const std::function<void(ll::Json&)>& edit) {
    ll::Json j = squareModel();
    edit(j);
    return j.dump();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelBadInput,
    ::testing::Values(
        BadModel{"Missing", nullptr, "no such file"},
        BadModel{"Empty", [] { return std::string(); }, "empty"},
        BadModel{"TruncatedText",
                 [] {
                     std::string s = squareModel().dump();
                     return s.substr(0, s.size() / 2);
                 },
                 ""},
        BadModel{"TruncatedBinary", [] { return std::string("glTF\x02\0\0\0", 8); }, ""},
        BadModel{"APicture", [] { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
                 "not a glTF file"},
        BadModel{"JsonButNotGltf", [] { return std::string(R"({"objects": []})"); }, ""},
        BadModel{"IndexPastVertices",
                 [] {
                     return edited([](ll::Json& j) {
                         // The texture coordinates read as 32-bit indices: 1.0f is 0x3F800000.
                         j["accessors"][2]["bufferView"] = 1;
                         j["accessors"][2]["componentType"] = 5125;
                     });
                 },
                 "index"},
        BadModel{"AccessorPastItsBuffer",
                 [] { return edited([](ll::Json& j) { j["accessors"][0]["count"] = 400; }); },
                 "past the end"},
        BadModel{
            "WrongComponentType",
            [] { return edited([](ll::Json& j) { j["accessors"][0]["componentType"] = 5123; }); },
            "positions"},
        BadModel{"MissingMaterial",
                 [] {
                     return edited(
                         [](ll::Json& j) { j["meshes"][0]["primitives"][0]["material"] = 7; });
                 },
                 "material"},
        BadModel{"NodeCycle",
                 [] {
                     return edited([](ll::Json& j) {
                         j["nodes"][1]["children"] = {0};
                         j["scenes"][0]["nodes"] = ll::Json::array();
                     });
                 },
                 "tree"},
        // A chain of 100 000 nodes overflowed the stack of the recursive walks.
        BadModel{"HundredThousandNodes",
                 [] { return edited([](ll::Json& j) { j["nodes"] = nodeChain(100000); }); },
                 "it has 100000 nodes; at most 10000"},
        BadModel{"ChainDeeperThan64",
                 [] { return edited([](ll::Json& j) { j["nodes"] = nodeChain(65); }); },
                 "deeper than 64 levels"},
        // JSON nested 100 000 deep crashed inside the reader.
        BadModel{"DeepJson",
                 [] {
                     return "{\"asset\":{\"version\":\"2.0\"},\"extras\":" +
                            std::string(100000, '[') + std::string(100000, ']') + "}";
                 },
                 "nested deeper than 64 levels"},
        BadModel{"DeepJsonInABinary",
                 [] {
                     std::string json = "{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + "}";
                     while (json.size() % 4) json += ' ';
                     auto u32 = [](std::size_t v) {
                         std::string b(4, '\0');
                         for (int k = 0; k < 4; ++k) b[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
                         return b;
                     };
                     return "glTF" + u32(2) + u32(20 + json.size()) + u32(json.size()) + "JSON" + json;
                 },
                 "nested deeper than 64 levels"},
        BadModel{"PictureOutsideTheFolder",
                 [] {
                     return edited([](ll::Json& j) { j["images"][0] = {{"uri", "../../etc/x.png"}}; });
                 },
                 "outside the model's folder"},
        BadModel{"PictureAtAnAbsolutePath",
                 [] { return edited([](ll::Json& j) { j["images"][0] = {{"uri", "/etc/x.png"}}; }); },
                 "outside the model's folder"}),
    [](const ::testing::TestParamInfo<BadModel>& p) { return std::string(p.param.name); });

// A buffer beside the model is read; one that an address takes out of the
// model's folder is not, even when the file there is exactly what the model
// expects.
TEST(Model, BuffersAndPicturesComeOnlyFromTheModelsFolder) {
    lltest::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/models");
    ll::Json j = squareModel();
    std::string uri = j["buffers"][0]["uri"];
    std::string bytes = ll::base64Decode(uri.substr(uri.find(',') + 1)).value_or("");
    ASSERT_FALSE(bytes.empty());
    write(dir.path(), "square.bin", bytes);
    write(dir.path() + "/models", "square.bin", bytes);
    j["images"] = ll::Json::array();
    j["textures"] = ll::Json::array();
    j["materials"][0]["pbrMetallicRoughness"].erase("baseColorTexture");
    const std::pair<const char*, bool> cases[] = {
        {"square.bin", true},
        {"./square.bin", true},
        {"../square.bin", false},
        {"../models/../square.bin", false},
        {"%2e%2e/square.bin", false},
    };
    for (const auto& [address, read] : cases) {
        SCOPED_TRACE(address);
        j["buffers"][0]["uri"] = address;
        std::string file = write(dir.path() + "/models", "square.gltf", j.dump());
        std::string error;
        EXPECT_EQ(bool(ll::loadModel(file, &error)), read) << error;
    }
}

// The models of the assets, as the driving world and the vehicle kit rely on
// them: metres, y up, z forward, standing on the ground at their origin.
struct AssetModel {
    const char* name;
    ll::Vec3 size;  // extent of the bounds, ±tolerance
    float tolerance;
    bool centred;  // on the origin in x and z
    float bottom;  // lowest point
};

class AssetModels : public ::testing::TestWithParam<AssetModel> {};

TEST_P(AssetModels, LoadWithTheirConventionalSize) {
    std::string error;
    auto m = ll::loadModel(
        std::string(LL_DEFAULT_ASSET_DIR) + "/models/" + GetParam().name + ".gltf", &error);
    ASSERT_TRUE(m) << error;
    ll::Vec3 s = m->bounds.size(), want = GetParam().size;
    float tol = GetParam().tolerance;
    EXPECT_NEAR(s.x, want.x, tol);
    EXPECT_NEAR(s.y, want.y, tol);
    EXPECT_NEAR(s.z, want.z, tol);
    EXPECT_NEAR(m->bounds.min.y, GetParam().bottom, 0.01f);
    if (GetParam().centred) {
        EXPECT_NEAR(m->bounds.min.x + m->bounds.max.x, 0, 0.02f);
        EXPECT_NEAR(m->bounds.min.z + m->bounds.max.z, 0, 0.02f);
    }
    EXPECT_FALSE(ll::modelTriangles(*m).indices.empty());
}

INSTANTIATE_TEST_SUITE_P(Assets, AssetModels,
                         ::testing::Values(
                             // The car body: 3.7 m long, 1.65 m wide (1.81 m over the mirrors),
                             // 1.5 m high, its underside at bumper height; the wheel of radius
                             // 0.29 m centred on its axle.
                             AssetModel{"car_body", {1.81f, 1.28f, 3.7f}, 0.03f, true, 0.22f},
                             AssetModel{"wheel", {0.23f, 0.58f, 0.58f}, 0.02f, true, -0.29f},
                             AssetModel{"cone", {0.36f, 0.5f, 0.36f}, 0.02f, true, 0},
                             AssetModel{"pole", {0.32f, 1.2f, 0.32f}, 0.02f, true, 0},
                             AssetModel{"barrier_ribbon", {0.01f, 0.1f, 1.0f}, 0.01f, true, 0.84f},
                             AssetModel{"kerb", {0.3f, 0.15f, 2.0f}, 0.01f, true, 0},
                             AssetModel{"bollard", {0.22f, 0.9f, 0.22f}, 0.02f, true, 0},
                             AssetModel{"tree", {4.5f, 5.9f, 4.3f}, 0.8f, false, 0},
                             AssetModel{"tree_conifer", {2.6f, 7.2f, 2.6f}, 0.3f, false, 0},
                             AssetModel{"house", {8.1f, 7.1f, 7.9f}, 0.5f, false, 0},
                             AssetModel{"shop", {10.1f, 4.1f, 7.4f}, 0.5f, false, 0},
                             AssetModel{"apartment", {12.1f, 13.1f, 9.9f}, 0.5f, false, 0},
                             AssetModel{"sign_board", {0.8f, 2.42f, 0.12f}, 0.03f, false, 0}),
                         [](const ::testing::TestParamInfo<AssetModel>& p) {
                             return std::string(p.param.name);
                         });

TEST(AssetModels, TheSignBoardHasAFaceForItsPicture) {
    std::string error;
    auto m = ll::loadModel(std::string(LL_DEFAULT_ASSET_DIR) + "/models/sign_board.gltf", &error);
    ASSERT_TRUE(m) << error;
    bool face = false;
    for (const auto& mat : m->materials) face |= mat.name == "SignFace";
    EXPECT_TRUE(face);
}
