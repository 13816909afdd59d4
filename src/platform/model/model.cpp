#include "platform/model/model.h"

#include "platform/core/files.h"
#include "platform/core/json.h"
#include "platform/core/log.h"

#include <tiny_gltf.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace ll {

namespace fs = std::filesystem;

Matrix4 identityMatrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

void Bounds::add(Vec3 p) {
    if (empty) {
        min = max = p;
        empty = false;
        return;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

namespace {

glm::mat4 toGlm(const Matrix4& m) {
    return glm::make_mat4(m.data());
}

Matrix4 fromGlm(const glm::mat4& m) {
    Matrix4 out;
    std::memcpy(out.data(), glm::value_ptr(m), sizeof out);
    return out;
}

struct Invalid {
    std::string why;
};

// Bounds on what a model file may hold: far past the app's models (a few
// dozen nodes, three levels deep) and below what the recursive walks and the
// reader's own JSON code can take.
constexpr std::size_t kMaxNodes = 10000;
constexpr std::size_t kMaxNodeDepth = 64;
constexpr std::size_t kMaxModelJsonDepth = 64;
constexpr std::size_t kMaxModelBytes = 256u << 20;

// The file a relative address names inside `folder`, or nothing when it is
// absolute, leaves the folder ("../x") or has a scheme ("file:///etc/x").
// Buffers and pictures of a model come only from beside it.
std::optional<std::string> insideFolder(const fs::path& folder, const std::string& address) {
    if (address.empty() || address.front() == '/' || address.find(':') != std::string::npos ||
        address.find('\\') != std::string::npos || address.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path rel = fs::path(address).lexically_normal();
    if (rel.empty() || *rel.begin() == ".." || rel.is_absolute()) return std::nullopt;
    return (folder / rel).lexically_normal().string();
}

// What the reader asks of the file system: only regular files inside the
// model's folder, read within the size cap; no "~" or variables expanded.
struct FolderOnly {
    fs::path folder;

    static bool exists(const std::string& file, void* self) {
        auto* me = static_cast<FolderOnly*>(self);
        std::error_code ec;
        return me->within(file) && fs::is_regular_file(file, ec);
    }
    static std::string expand(const std::string& file, void*) { return file; }
    static bool read(std::vector<unsigned char>* out, std::string* err, const std::string& file,
                     void* self) {
        auto* me = static_cast<FolderOnly*>(self);
        if (!me->within(file)) {
            if (err) *err += "a buffer or picture outside the model's folder is not read\n";
            return false;
        }
        ReadFailure why{};
        auto bytes = readFile(file, kMaxModelBytes, &why);
        if (!bytes) {
            if (err) *err += "a buffer or picture of the model " + describe(why, kMaxModelBytes) + "\n";
            return false;
        }
        out->assign(bytes->begin(), bytes->end());
        return true;
    }
    static bool write(std::string*, const std::string&, const std::vector<unsigned char>&,
                      void*) {
        return false;
    }
    bool within(const std::string& file) const {
        fs::path rel = fs::path(file).lexically_normal().lexically_relative(folder);
        return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
    }
};

// The glTF JSON of a .gltf text or of a .glb's first chunk, for the nesting
// check; empty when a .glb's header is broken (the reader then says so).
std::string_view modelJson(const std::string& bytes) {
    if (bytes.rfind("glTF", 0) != 0) return bytes;
    if (bytes.size() < 20) return {};
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    std::size_t length = u32(12);
    if (length > bytes.size() - 20) return {};
    return std::string_view(bytes).substr(20, length);
}

// The elements of an accessor as floats (float components only), every byte
// checked to lie inside its buffer view and buffer.
std::vector<float> readFloats(const tinygltf::Model& m, int index, int type, const char* what) {
    if (index < 0 || index >= static_cast<int>(m.accessors.size()))
        throw Invalid{std::string("the ") + what + " accessor does not exist"};
    const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    if (a.type != type || a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
        throw Invalid{std::string("the ") + what + " are not float vectors of the expected size"};
    if (a.sparse.isSparse) throw Invalid{std::string("sparse ") + what + " are not supported"};
    int comps = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    if (a.bufferView < 0 || a.bufferView >= static_cast<int>(m.bufferViews.size()))
        throw Invalid{std::string("the ") + what + " have no buffer view"};
    const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(m.buffers.size()))
        throw Invalid{std::string("the ") + what + " point at a missing buffer"};
    const std::vector<unsigned char>& data = m.buffers[static_cast<std::size_t>(v.buffer)].data;
    std::size_t elem = static_cast<std::size_t>(comps) * 4;
    std::size_t stride = v.byteStride ? v.byteStride : elem;
    std::size_t start = v.byteOffset + a.byteOffset;
    std::size_t viewEnd = v.byteOffset + v.byteLength;
    std::size_t count = a.count;
    if (stride < elem || viewEnd > data.size() ||
        (count > 0 && (start > viewEnd || (count - 1) > (viewEnd - start) / stride ||
                       start + (count - 1) * stride + elem > viewEnd)))
        throw Invalid{std::string("the ") + what + " run past the end of their buffer"};
    std::vector<float> out(count * static_cast<std::size_t>(comps));
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(&out[i * static_cast<std::size_t>(comps)], &data[start + i * stride], elem);
    return out;
}

std::vector<std::uint32_t> readIndices(const tinygltf::Model& m, int index) {
    if (index < 0 || index >= static_cast<int>(m.accessors.size()))
        throw Invalid{"the index accessor does not exist"};
    const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
    std::size_t size = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                       : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                       : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT   ? 4
                                                                                   : 0;
    if (a.type != TINYGLTF_TYPE_SCALAR || size == 0 || a.sparse.isSparse)
        throw Invalid{"the indices are not unsigned integers"};
    if (a.bufferView < 0 || a.bufferView >= static_cast<int>(m.bufferViews.size()))
        throw Invalid{"the indices have no buffer view"};
    const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(m.buffers.size()))
        throw Invalid{"the indices point at a missing buffer"};
    const std::vector<unsigned char>& data = m.buffers[static_cast<std::size_t>(v.buffer)].data;
    std::size_t start = v.byteOffset + a.byteOffset;
    std::size_t viewEnd = v.byteOffset + v.byteLength;
    if (viewEnd > data.size() || start > viewEnd || a.count > (viewEnd - start) / size)
        throw Invalid{"the indices run past the end of their buffer"};
    std::vector<std::uint32_t> out(a.count);
    for (std::size_t i = 0; i < a.count; ++i) {
        const unsigned char* p = &data[start + i * size];
        out[i] = size == 1   ? p[0]
                 : size == 2 ? static_cast<std::uint32_t>(p[0] | (p[1] << 8))
                             : static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
                                   (static_cast<std::uint32_t>(p[3]) << 24);
    }
    return out;
}

// Normals per vertex from the faces around it, for primitives without them.
void computeNormals(ModelPrimitive& p) {
    std::vector<glm::vec3> acc(p.vertices.size(), glm::vec3(0));
    auto pos = [&](std::uint32_t i) {
        Vec3 v = p.vertices[i].position;
        return glm::vec3(v.x, v.y, v.z);
    };
    for (std::size_t t = 0; t + 2 < p.indices.size(); t += 3) {
        glm::vec3 n = glm::cross(pos(p.indices[t + 1]) - pos(p.indices[t]),
                                 pos(p.indices[t + 2]) - pos(p.indices[t]));
        for (int k = 0; k < 3; ++k) acc[p.indices[t + static_cast<std::size_t>(k)]] += n;
    }
    for (std::size_t i = 0; i < acc.size(); ++i) {
        glm::vec3 n = glm::length(acc[i]) > 0 ? glm::normalize(acc[i]) : glm::vec3(0, 1, 0);
        p.vertices[i].normal = {n.x, n.y, n.z};
    }
}

ModelPrimitive readPrimitive(const tinygltf::Model& m, const tinygltf::Primitive& src) {
    ModelPrimitive p;
    auto attr = [&](const char* name) {
        auto it = src.attributes.find(name);
        return it == src.attributes.end() ? -1 : it->second;
    };
    if (attr("POSITION") < 0) throw Invalid{"a primitive has no positions"};
    std::vector<float> pos = readFloats(m, attr("POSITION"), TINYGLTF_TYPE_VEC3, "positions");
    std::size_t n = pos.size() / 3;
    std::vector<float> nor, uv;
    if (attr("NORMAL") >= 0) nor = readFloats(m, attr("NORMAL"), TINYGLTF_TYPE_VEC3, "normals");
    if (attr("TEXCOORD_0") >= 0)
        uv = readFloats(m, attr("TEXCOORD_0"), TINYGLTF_TYPE_VEC2, "texture coordinates");
    if ((!nor.empty() && nor.size() != n * 3) || (!uv.empty() && uv.size() != n * 2))
        throw Invalid{"a primitive's attributes differ in count"};
    p.vertices.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        p.vertices[i].position = {pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]};
        if (!nor.empty()) p.vertices[i].normal = {nor[3 * i], nor[3 * i + 1], nor[3 * i + 2]};
        if (!uv.empty()) p.vertices[i].uv = {uv[2 * i], uv[2 * i + 1]};
    }
    if (src.indices >= 0) {
        p.indices = readIndices(m, src.indices);
    } else {
        p.indices.resize(n);
        for (std::size_t i = 0; i < n; ++i) p.indices[i] = static_cast<std::uint32_t>(i);
    }
    if (p.indices.size() % 3 != 0)
        throw Invalid{"a primitive's index count is not whole triangles"};
    for (std::uint32_t i : p.indices)
        if (i >= n) throw Invalid{"an index points past the primitive's vertices"};
    if (nor.empty()) computeNormals(p);
    if (src.material >= static_cast<int>(m.materials.size()))
        throw Invalid{"a primitive names a material that does not exist"};
    p.material = src.material;
    return p;
}

ModelMaterial readMaterial(const tinygltf::Model& m, const tinygltf::Material& src,
                           const fs::path& folder) {
    ModelMaterial mat;
    mat.name = src.name;
    const std::vector<double>& f = src.pbrMetallicRoughness.baseColorFactor;
    if (f.size() == 4)
        mat.baseColor = {static_cast<float>(f[0]), static_cast<float>(f[1]),
                         static_cast<float>(f[2]), static_cast<float>(f[3])};
    int tex = src.pbrMetallicRoughness.baseColorTexture.index;
    if (tex < 0) return mat;
    if (tex >= static_cast<int>(m.textures.size()))
        throw Invalid{"material '" + src.name + "' names a texture that does not exist"};
    int source = m.textures[static_cast<std::size_t>(tex)].source;
    if (source < 0 || source >= static_cast<int>(m.images.size()))
        throw Invalid{"material '" + src.name + "' names a picture that does not exist"};
    const tinygltf::Image& img = m.images[static_cast<std::size_t>(source)];
    if (!img.image.empty())
        mat.textureData = img.image;
    else if (!img.uri.empty()) {
        auto inside = insideFolder(folder, img.uri);
        if (!inside)
            throw Invalid{"material '" + src.name + "' names a picture outside the model's folder"};
        mat.texture = *inside;
    }
    return mat;
}

// Keeps a picture's encoded bytes: pictures are decoded by whoever draws them.
bool keepEncoded(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                 const unsigned char* bytes, int size, void*) {
    image->image.assign(bytes, bytes + size);
    image->as_is = true;
    return true;
}

glm::mat4 nodeMatrix(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
        glm::mat4 m;
        for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(n.matrix[i]);
        return m;
    }
    glm::mat4 m(1);
    if (n.translation.size() == 3)
        m = glm::translate(m, glm::vec3(n.translation[0], n.translation[1], n.translation[2]));
    if (n.rotation.size() == 4)
        m *= glm::mat4_cast(
            glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                      static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
    if (n.scale.size() == 3) m = glm::scale(m, glm::vec3(n.scale[0], n.scale[1], n.scale[2]));
    return m;
}

// The reader's message, on one line and short enough for a log line.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    if (auto last = s.find("; last read:"); last != std::string::npos) s.resize(last);
    if (s.size() > 240) s = s.substr(0, 240) + "...";
    return s;
}

void convert(const tinygltf::Model& src, const fs::path& folder, Model& out) {
    for (const tinygltf::Material& mat : src.materials)
        out.materials.push_back(readMaterial(src, mat, folder));
    for (const tinygltf::Mesh& mesh : src.meshes) {
        ModelMesh mm;
        mm.name = mesh.name;
        for (const tinygltf::Primitive& p : mesh.primitives) {
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;  // lines, points
            mm.primitives.push_back(readPrimitive(src, p));
        }
        out.meshes.push_back(std::move(mm));
    }
    if (src.nodes.size() > kMaxNodes)
        throw Invalid{"it has " + std::to_string(src.nodes.size()) + " nodes; at most " +
                      std::to_string(kMaxNodes)};
    int count = static_cast<int>(src.nodes.size());
    out.nodes.resize(src.nodes.size());
    for (int i = 0; i < count; ++i) {
        const tinygltf::Node& n = src.nodes[static_cast<std::size_t>(i)];
        ModelNode& node = out.nodes[static_cast<std::size_t>(i)];
        node.name = n.name;
        if (n.mesh >= static_cast<int>(src.meshes.size()))
            throw Invalid{"node '" + n.name + "' names a mesh that does not exist"};
        node.mesh = n.mesh;
        node.local = fromGlm(nodeMatrix(n));
        for (int c : n.children) {
            if (c < 0 || c >= count) throw Invalid{"node '" + n.name + "' has a missing child"};
            ModelNode& child = out.nodes[static_cast<std::size_t>(c)];
            if (child.parent >= 0 || c == i) throw Invalid{"the node tree is not a tree"};
            child.parent = i;
            node.children.push_back(c);
        }
    }
    // Every node's depth, each walk up stopping at a node already known: a
    // cycle never reaches a parentless node and runs past the cap.
    std::vector<int> depth(out.nodes.size(), -1);
    std::vector<int> walk;
    for (int i = 0; i < count; ++i) {
        walk.clear();
        int p = i;
        while (p >= 0 && depth[static_cast<std::size_t>(p)] < 0) {
            walk.push_back(p);
            if (walk.size() > kMaxNodeDepth)
                throw Invalid{"the node tree is deeper than " + std::to_string(kMaxNodeDepth) +
                              " levels, or not a tree"};
            p = out.nodes[static_cast<std::size_t>(p)].parent;
        }
        int d = p < 0 ? 0 : depth[static_cast<std::size_t>(p)] + 1;
        for (auto it = walk.rbegin(); it != walk.rend(); ++it, ++d) {
            if (d >= static_cast<int>(kMaxNodeDepth))
                throw Invalid{"the node tree is deeper than " + std::to_string(kMaxNodeDepth) +
                              " levels"};
            depth[static_cast<std::size_t>(*it)] = d;
        }
    }
    int scene = src.defaultScene >= 0 ? src.defaultScene : (src.scenes.empty() ? -1 : 0);
    if (scene >= static_cast<int>(src.scenes.size())) throw Invalid{"the default scene is missing"};
    if (scene >= 0) {
        for (int r : src.scenes[static_cast<std::size_t>(scene)].nodes) {
            if (r < 0 || r >= count || out.nodes[static_cast<std::size_t>(r)].parent >= 0)
                throw Invalid{"the scene names a node that is not a root"};
            out.roots.push_back(r);
        }
    } else {
        for (int i = 0; i < count; ++i)
            if (out.nodes[static_cast<std::size_t>(i)].parent < 0) out.roots.push_back(i);
    }
}

void forEachDrawn(const Model& m, int node, const glm::mat4& parent,
                  const std::function<void(const ModelMesh&, const glm::mat4&)>& f) {
    const ModelNode& n = m.nodes[static_cast<std::size_t>(node)];
    glm::mat4 world = parent * toGlm(n.local);
    if (n.mesh >= 0) f(m.meshes[static_cast<std::size_t>(n.mesh)], world);
    for (int c : n.children) forEachDrawn(m, c, world, f);
}

void forEachDrawn(const Model& m,
                  const std::function<void(const ModelMesh&, const glm::mat4&)>& f) {
    for (int r : m.roots) forEachDrawn(m, r, glm::mat4(1), f);
}

}  // namespace

Matrix4 Model::modelMatrix(int node) const {
    glm::mat4 m(1);
    for (int n = node; n >= 0 && n < static_cast<int>(nodes.size());
         n = nodes[static_cast<std::size_t>(n)].parent)
        m = toGlm(nodes[static_cast<std::size_t>(n)].local) * m;
    return fromGlm(m);
}

std::shared_ptr<const Model> loadModel(const std::string& file, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<const Model> {
        if (error) *error = "Model '" + file + "': " + why;
        return nullptr;
    };
    ReadFailure why{};
    auto read = readFile(file, kMaxModelBytes, &why);
    if (!read)
        return fail(why == ReadFailure::Missing ? "no such file"
                    : why == ReadFailure::TooLarge ? "the file is too large for a model"
                                                   : "the file " + describe(why, kMaxModelBytes));
    const std::string& bytes = *read;
    if (bytes.empty()) return fail("the file is empty");
    // The reader's JSON code recurses per level: bound the nesting first.
    std::string shape;
    if (!jsonWithinLimits(modelJson(bytes), &shape, false, JsonLimits{kMaxModelJsonDepth}))
        return fail("its JSON is " + shape);

    fs::path folder = fs::path(file).parent_path().lexically_normal();
    if (folder.empty()) folder = ".";
    FolderOnly only{folder};
    tinygltf::TinyGLTF reader;
    reader.SetImageLoader(keepEncoded, nullptr);
    reader.SetFsCallbacks({&FolderOnly::exists, &FolderOnly::expand, &FolderOnly::read,
                           &FolderOnly::write, &only});
    tinygltf::Model src;
    std::string err, warn;
    bool ok;
    if (bytes.rfind("glTF", 0) == 0) {
        ok = reader.LoadBinaryFromMemory(&src, &err, &warn,
                                         reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<unsigned>(bytes.size()), folder.string());
    } else {
        std::size_t first = bytes.find_first_not_of(" \t\r\n");
        if (first == std::string::npos || bytes[first] != '{') return fail("not a glTF file");
        ok = reader.LoadASCIIFromString(&src, &err, &warn, bytes.data(),
                                        static_cast<unsigned>(bytes.size()), folder.string());
    }
    if (!ok) return fail(err.empty() ? "not a glTF file" : trimmed(err));
    auto model = std::make_shared<Model>();
    model->file = file;
    try {
        convert(src, folder, *model);
    } catch (const Invalid& e) {
        return fail(e.why);
    }
    forEachDrawn(*model, [&](const ModelMesh& mesh, const glm::mat4& m) {
        for (const ModelPrimitive& p : mesh.primitives)
            for (const ModelVertex& v : p.vertices) {
                glm::vec4 w = m * glm::vec4(v.position.x, v.position.y, v.position.z, 1);
                model->bounds.add({w.x, w.y, w.z});
            }
    });
    return model;
}

std::shared_ptr<const Model> findModel(const std::string& assetDir, const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Model>> cache;
    std::string file = assetDir + "/" + name;
    std::lock_guard lock(mutex);
    auto it = cache.find(file);
    if (it != cache.end()) return it->second;
    std::shared_ptr<const Model> model;
    std::string error;
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos)
        logError("Model '" + name + "': the name must stay inside the asset folder");
    else if (!(model = loadModel(file, &error)))
        logError(error);
    cache.emplace(file, model);
    return model;
}

std::vector<ModelBatch> bakeModel(const Model& model) {
    std::map<int, ModelBatch> byMaterial;
    forEachDrawn(model, [&](const ModelMesh& mesh, const glm::mat4& m) {
        glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
        for (const ModelPrimitive& p : mesh.primitives) {
            ModelBatch& b = byMaterial[p.material];
            b.material = p.material;
            auto base = static_cast<std::uint32_t>(b.vertices.size());
            for (ModelVertex v : p.vertices) {
                glm::vec4 w = m * glm::vec4(v.position.x, v.position.y, v.position.z, 1);
                glm::vec3 n = normalMatrix * glm::vec3(v.normal.x, v.normal.y, v.normal.z);
                if (glm::length(n) > 0) n = glm::normalize(n);
                v.position = {w.x, w.y, w.z};
                v.normal = {n.x, n.y, n.z};
                b.vertices.push_back(v);
            }
            for (std::uint32_t i : p.indices) b.indices.push_back(base + i);
        }
    });
    std::vector<ModelBatch> out;
    for (auto& [material, batch] : byMaterial)
        if (!batch.indices.empty()) out.push_back(std::move(batch));
    return out;
}

TriangleSoup modelTriangles(const Model& model) {
    TriangleSoup soup;
    for (const ModelBatch& b : bakeModel(model)) {
        auto base = static_cast<std::uint32_t>(soup.positions.size());
        for (const ModelVertex& v : b.vertices) soup.positions.push_back(v.position);
        for (std::uint32_t i : b.indices) soup.indices.push_back(base + i);
    }
    return soup;
}

}  // namespace ll
