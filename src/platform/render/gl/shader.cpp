#include "platform/render/gl/shader.h"

#include "platform/core/files.h"
#include "platform/core/log.h"

#include "platform/render/gl/gl_api.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace ll {

namespace {

// A kept program's file: six lines (this mark, the driver, the sources'
// hash, the binary's format, its length and its checksum), then the binary.
constexpr std::string_view kMark = "learner-lane program binary 1";
constexpr std::size_t kMaxFile = 4u << 20;
// The folder holds a file per kind of program (about ten); past these caps
// the files written longest ago go when the store is next opened.
constexpr std::size_t kMaxStoreFiles = 32;
constexpr std::uintmax_t kMaxStoreBytes = 16u << 20;

// Passing an earlier result as h continues that hash, as if the two pieces were one string; empty
// input returns h unchanged.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = 14695981039346656037ull) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Padded to 16 digits (255 gives 00000000000000ff), so hashes can be compared as text; the 17th
// char is the terminator.
std::string hex(std::uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

// One file per kind of program, named after it: a program whose sources
// changed replaces its old binary instead of leaving it behind.
std::string fileName(const char* what) {
    std::string n;
    for (const char* p = what; *p; ++p) {
        // isalnum and tolower are undefined for negative values, which a plain char may hold. A
        // run of other characters becomes one dash, with none at either end: "Sky & Sun!" gives
        // "sky-sun.bin".
        auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c))
            n += static_cast<char>(std::tolower(c));
        else if (!n.empty() && n.back() != '-')
            n += '-';
    }
    while (!n.empty() && n.back() == '-') n.pop_back();
    return (n.empty() ? std::string("program") : n) + ".bin";
}

// The views point into the string given to parse(), which must outlive them unchanged.
struct Kept {
    std::string_view driver, sources, binary;
    unsigned format = 0;
};

// Empty unless the file is whole: every line there, the length and the
// checksum those of the bytes that follow.
std::optional<Kept> parse(const std::string& file) {
    std::string_view rest = file, line[6];
    for (auto& l : line) {
        // Only the first six line ends are looked for, so the binary left in rest may hold
        // newlines of its own.
        auto nl = rest.find('\n');
        if (nl == std::string_view::npos) return std::nullopt;
        l = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
    }
    unsigned long long format = 0, size = 0;
    auto number = [](std::string_view s, unsigned long long* v) {
        // The whole line must be the number: an empty line, "12x" or a value too large for the
        // type is turned down.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
        return ec == std::errc() && end == s.data() + s.size();
    };
    if (line[0] != kMark || !number(line[3], &format) || !number(line[4], &size) ||
        size != rest.size() || size == 0 || hex(fnv1a(rest)) != line[5])
        return std::nullopt;
    return Kept{line[1], line[2], rest, static_cast<unsigned>(format)};
}

struct Store {
    std::string folder;
    ProgramFiles files;
    std::string driver;  // the current context's vendor, renderer and version
    bool usable = false;
    ProgramStoreStats stats;
    std::vector<std::future<void>> writes;
};

std::unique_ptr<Store> gStore;

std::string driverName() {
    std::string name;
    for (GLenum e : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
        const auto* s = reinterpret_cast<const char*>(glGetString(e));
        if (!name.empty()) name += " | ";
        name += s ? s : "";
    }
    // A line end inside a driver string would shift the lines after it, and parse() would read the
    // wrong ones.
    for (char& c : name)
        if (c == '\n' || c == '\r') c = ' ';
    return name;
}

std::string sourcesHash(const char* vertexSource, const char* fragmentSource) {
    std::uint64_t h = fnv1a(vertexSource);
    // A zero byte, which neither C string can contain, marks the border: without it "ab" + "c" and
    // "a" + "bc" would hash alike. The explicit length is needed, as "\0" alone would make an
    // empty view.
    h = fnv1a(std::string_view("\0", 1), h);
    return hex(fnv1a(fragmentSource, h));
}

// The kept binary of these sources given to the driver, or 0.
unsigned loadKept(Store& st, const std::string& name, const std::string& sources,
                  const char* what) {
    std::string file;
    if (auto it = st.files.find(name); it != st.files.end()) {
        file = std::move(it->second);
        st.files.erase(it);
    } else if (auto bytes = readFile(st.folder + "/" + name, kMaxFile)) {
        file = std::move(*bytes);
    } else {
        return 0;
    }
    // Another driver's, older sources' or a damaged file: compiled and written anew.
    auto kept = parse(file);
    if (!kept || kept->driver != st.driver || kept->sources != sources) return 0;
    unsigned p = glCreateProgram();
    glProgramBinary(p, kept->format, kept->binary.data(),
                    static_cast<GLsizei>(kept->binary.size()));
    int ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok) {
        ++st.stats.loaded;
        return p;
    }
    glDeleteProgram(p);
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    ++st.stats.refused;
    logInfo(std::string("The driver does not take the kept program of the ") + what +
            "; it is compiled again");
    return 0;
}

// Keeps the driver's binary of a program just linked, written on a thread
// of its own (through a temporary file, so a reader never sees half of it).
void keep(Store& st, const std::string& name, const std::string& sources, unsigned p) {
    int length = 0;
    glGetProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<std::size_t>(length) > kMaxFile) return;
    std::string binary(static_cast<std::size_t>(length), '\0');
    GLenum format = 0;
    GLsizei got = 0;
    glGetProgramBinary(p, length, &got, &format, binary.data());
    if (got <= 0) return;
    // The driver may write fewer bytes than it announced; the length and checksum lines must
    // describe just those.
    binary.resize(static_cast<std::size_t>(got));
    // The order of these lines is what parse() reads by index, so the two must change together,
    // along with kMark.
    std::string file = std::string(kMark) + "\n" + st.driver + "\n" + sources + "\n" +
                       std::to_string(format) + "\n" + std::to_string(binary.size()) + "\n" +
                       hex(fnv1a(binary)) + "\n" + binary;
    // The future has to be stored: one from std::async waits in its destructor, so dropping it
    // here would hold up the caller until the file is written.
    st.writes.push_back(
        std::async(std::launch::async, [folder = st.folder, name, file = std::move(file)] {
            // The error is not looked at, since a folder that could not be made shows up as a
            // failed write.
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (!writeFileAtomically(folder + "/" + name, file))
                logInfo("Cannot keep a compiled program in " + folder);
        }));
}

// The shaders' compile statuses are asked only once the program did not
// link: in a browser each question waits for the GPU process, which is busy
// with the frames in flight (tens of milliseconds each).
unsigned compile(GLenum kind, const char* source) {
    unsigned s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
}

void reportCompile(unsigned shader, const char* what) {
    int ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return;
    char msg[2048];
    glGetShaderInfoLog(shader, sizeof msg, nullptr, msg);
    logError(std::string("Shader of the ") + what + " does not compile: " + msg);
}

}  // namespace

unsigned linkProgram(const char* vertexSource, const char* fragmentSource, const char* what) {
    Store* st = gStore && gStore->usable ? gStore.get() : nullptr;
    std::string name, sources;
    if (st) {
        name = fileName(what);
        sources = sourcesHash(vertexSource, fragmentSource);
        if (unsigned p = loadKept(*st, name, sources, what)) return p;
    }
    // One set of sources for both kinds of context: the version line (and,
    // for WebGL2, the precisions) goes in front here.
    std::string vertex = std::string(kGlslPrelude) + vertexSource;
    std::string fragment = std::string(kGlslPrelude) + fragmentSource;
    unsigned vs = compile(GL_VERTEX_SHADER, vertex.c_str());
    unsigned fs = compile(GL_FRAGMENT_SHADER, fragment.c_str());
    unsigned p = glCreateProgram();
    if (st) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    int ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        reportCompile(vs, what);
        reportCompile(fs, what);
    }
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!ok) {
        char msg[2048];
        glGetProgramInfoLog(p, sizeof msg, nullptr, msg);
        logError(std::string("Shaders of the ") + what + " do not link: " + msg);
        glDeleteProgram(p);
        return 0;
    }
    if (st) {
        ++st->stats.compiled;
        keep(*st, name, sources, p);
    }
    return p;
}

void pruneProgramFolder(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    removeStaleTemporaries(folder);
    struct Kept {
        fs::path path;
        fs::file_time_type written;
        std::uintmax_t size;
    };
    std::vector<Kept> kept;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (it->path().extension() != ".bin") continue;
        // The store writes only files: a link or anything else goes.
        if (it->is_symlink(fec) || !it->is_regular_file(fec)) {
            if (!it->is_directory(fec)) fs::remove(it->path(), fec);
            continue;
        }
        kept.push_back({it->path(), it->last_write_time(fec), it->file_size(fec)});
    }
    std::sort(kept.begin(), kept.end(),
              [](const Kept& a, const Kept& b) { return a.written > b.written; });
    std::size_t count = 0;
    std::uintmax_t bytes = 0;
    for (const Kept& k : kept) {
        bool fits = k.size <= kMaxFile && count < kMaxStoreFiles && bytes + k.size <= kMaxStoreBytes;
        if (fits) {
            ++count;
            bytes += k.size;
        } else {
            std::error_code fec;
            fs::remove(k.path, fec);
        }
    }
}

ProgramFiles readProgramFiles(const std::string& folder) {
    // Each kept program is read when its program is linked, only then.
    pruneProgramFolder(folder);
    return {};
}

std::string defaultProgramFolder() {
    // A variable set to nothing counts as unset; otherwise the path would start at the root
    // folder.
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
        return std::string(x) + "/learner-lane/programs";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.cache/learner-lane/programs";
    // No folder of the user's own: a shared temporary folder would let
    // anyone hand the driver a program of theirs, so nothing is kept.
    return {};
}

void openProgramStore(const std::string& folder, ProgramFiles files) {
    closeProgramStore();
    if (folder.empty()) return;
    gStore = std::make_unique<Store>();
    gStore->folder = folder;
    gStore->files = std::move(files);
    gStore->driver = driverName();
    int formats = 0;
    if (programBinariesSupported())
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    gStore->usable = formats > 0;
}

void closeProgramStore() {
    if (!gStore) return;
    // Programs already linked live on in the context; only the store's own data goes.
    for (auto& w : gStore->writes) w.wait();
    gStore.reset();
}

// The counts go with the store, so read them before closing it; afterwards they are all zero.
ProgramStoreStats programStoreStats() {
    return gStore ? gStore->stats : ProgramStoreStats{};
}

}  // namespace ll
