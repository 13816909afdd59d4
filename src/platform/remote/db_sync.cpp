#include "platform/remote/db_sync.h"

#include "platform/core/log.h"

#include <algorithm>
#include <charconv>

namespace ll {

namespace {

// A key that reads as a 32-bit integer: an optional '-', then 1 to 10 digits
// (leading zeros allowed), within range.
std::optional<std::int64_t> integerKey(std::string_view k) {
    std::string_view digits = k;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    std::size_t zeros = 0;
    while (zeros < digits.size() && digits[zeros] == '0') ++zeros;
    std::size_t significant = digits.size() - zeros;
    if (digits.empty() || significant > 10 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t v = 0;
    std::from_chars(k.data() + (k.size() - digits.size()), k.data() + k.size(), v);
    if (k.front() == '-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return v;
}

// Writes `value` at `parts` below `root`, creating the nodes on the way and
// removing those a null leaves empty. A loop, not recursion: the path's
// length is the caller's to bound, never the stack's.
void setAt(Json& root, const std::vector<std::string>& parts, Json value) {
    std::vector<Json*> chain{&root};  // chain[i] holds parts[i]
    for (const std::string& key : parts) {
        Json& node = *chain.back();
        if (!node.is_object()) {
            if (value.is_null()) return;
            node = Json::object();  // writing below a plain value replaces it
        }
        auto it = node.find(key);
        if (it == node.end()) {
            if (value.is_null()) return;
            it = node.emplace(key, nullptr).first;
        }
        chain.push_back(&*it);
    }
    *chain.back() = std::move(value);
    for (std::size_t i = parts.size(); i > 0; --i) {
        Json& parent = *chain[i - 1];
        if (auto it = parent.find(parts[i - 1]); it != parent.end() && it->is_null())
            parent.erase(it);
        if (!parent.empty()) break;
        parent = nullptr;
    }
}

std::vector<std::string> sortedKeys(const Json& node) {
    std::vector<std::string> keys;
    if (!node.is_object()) return keys;
    for (auto it = node.begin(); it != node.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return dbKeyLess(a, b); });
    return keys;
}

std::string lastPart(const std::string& path) {
    auto parts = splitDbPath(path);
    return parts.empty() ? std::string() : parts.back();
}

}  // namespace

bool dbKeyLess(std::string_view a, std::string_view b) {
    if (a == b) return false;
    auto ia = integerKey(a), ib = integerKey(b);
    if (ia && ib) return *ia != *ib ? *ia < *ib : a.size() < b.size();
    if (ia) return true;
    if (ib) return false;
    return a < b;
}

std::vector<std::string> splitDbPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string joinDbPath(std::string_view a, std::string_view b) {
    std::string out;
    for (auto& p : splitDbPath(a)) out += (out.empty() ? "" : "/") + p;
    for (auto& p : splitDbPath(b)) out += (out.empty() ? "" : "/") + p;
    return out;
}

bool dbPathCovers(std::string_view ancestor, std::string_view path) {
    auto a = splitDbPath(ancestor), p = splitDbPath(path);
    return a.size() <= p.size() && std::equal(a.begin(), a.end(), p.begin());
}

Json normalizeDbValue(const Json& v) {
    if (v.is_array()) {
        Json out = Json::object();
        for (std::size_t k = 0; k < v.size(); ++k) {
            Json child = normalizeDbValue(v[k]);
            if (!child.is_null()) out[std::to_string(k)] = std::move(child);
        }
        return out.empty() ? Json() : out;
    }
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            Json child = normalizeDbValue(*it);
            if (!child.is_null()) out[it.key()] = std::move(child);
        }
        return out.empty() ? Json() : out;
    }
    return v;
}

const Json& readDbValue(const Json& tree, std::string_view path) {
    static const Json kNothing;
    const Json* node = &tree;
    for (auto& p : splitDbPath(path)) {
        if (!node->is_object()) return kNothing;
        auto it = node->find(p);
        if (it == node->end()) return kNothing;
        node = &*it;
    }
    return *node;
}

void writeDbValue(Json& tree, std::string_view path, Json value) {
    setAt(tree, splitDbPath(path), normalizeDbValue(value));
}

bool dbValueFits(const Json& value) {
    if (!value.is_object() && !value.is_array()) return true;
    if (value.size() > kMaxDbChildren) return false;
    for (const Json& child : value)
        if (!dbValueFits(child)) return false;
    return true;
}

bool dbPathFits(const Json& tree, std::string_view path) {
    const Json* node = &tree;
    for (const std::string& key : splitDbPath(path)) {
        if (!node->is_object()) return true;  // below a plain value: a new branch
        auto it = node->find(key);
        if (it == node->end()) return node->size() < kMaxDbChildren;
        node = &*it;
    }
    return true;
}

bool dbPathTooDeep(std::string_view path) {
    std::size_t parts = 0;
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start && ++parts > kMaxDbPathDepth) return true;
        start = end + 1;
    }
    return false;
}

std::optional<Json> parseDbJson(std::string_view text, int maxDepth) {
    // The reader and the tree code recurse; bound the nesting first.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) return std::nullopt;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// ---- DbSync ---------------------------------------------------------------------

void DbSync::subscribe(int id, Kind kind, const std::string& path) {
    Sub s;
    s.id = id;
    s.kind = kind;
    s.path = joinDbPath(path, "");
    if (auto r = refused_.find(s.path); r != refused_.end()) s.error = r->second;
    subs_.push_back(std::move(s));
}

bool DbSync::put(const std::string& stream, const std::string& path, const Json& data) {
    if (dbPathTooDeep(path) || dbPathTooDeep(joinDbPath(stream, path))) return false;
    if (!dbValueFits(data) || (!data.is_null() && !dbPathFits(tree_, joinDbPath(stream, path))))
        return false;
    writeDbValue(tree_, joinDbPath(stream, path), data);
    if (splitDbPath(path).empty()) synced_.insert(joinDbPath(stream, ""));
    return true;
}

bool DbSync::patch(const std::string& stream, const std::string& path, const Json& data) {
    if (!data.is_object()) return false;
    std::string at = joinDbPath(stream, path);
    const Json& here = readDbValue(tree_, at);
    std::size_t children = here.is_object() ? here.size() : 0;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (dbPathTooDeep(joinDbPath(at, it.key())) || !dbValueFits(*it)) return false;
        bool there = here.is_object() && here.contains(it.key());
        if (!it->is_null() && !there) ++children;
        if (normalizeDbValue(*it).is_null() && there) --children;
    }
    if (!dbPathFits(tree_, at) || children > kMaxDbChildren) return false;
    for (auto it = data.begin(); it != data.end(); ++it)
        writeDbValue(tree_, joinDbPath(at, it.key()), *it);
    return true;
}

std::optional<std::string> DbSync::apply(const std::string& stream, const std::string& type,
                                         std::string_view data, bool* whole) {
    if (whole) *whole = false;
    auto j = parseDbJson(data);
    const Json* path = nullptr;
    if (j && j->is_object())
        if (auto p = j->find("path"); p != j->end()) path = &*p;
    if (!path || !path->is_string() || !j->contains("data"))
        return "the database sent a \"" + type + "\" event that cannot be read";
    const std::string& at = path->get_ref<const std::string&>();
    const Json& value = *j->find("data");
    bool deep = dbPathTooDeep(joinDbPath(stream, at));
    if (type == "patch" && value.is_object())
        for (auto it = value.begin(); it != value.end() && !deep; ++it)
            deep = dbPathTooDeep(joinDbPath(joinDbPath(stream, at), it.key()));
    if (deep)
        return "the database sent a \"" + type + "\" event for a location more than " +
               std::to_string(kMaxDbPathDepth) + " levels deep";
    if (type == "patch" && !value.is_object())
        return "the database sent a \"patch\" event that cannot be read";
    if (type == "put" ? !put(stream, at, value) : !patch(stream, at, value))
        return "the database sent a \"" + type + "\" event that would give a location more than " +
               std::to_string(kMaxDbChildren) + " children";
    if (whole) *whole = type == "put" && splitDbPath(at).empty();
    return std::nullopt;
}

void DbSync::refuse(const std::string& stream, const std::string& message, double now) {
    std::string at = joinDbPath(stream, "");
    refused_.emplace(at, message);
    synced_.erase(at);
    if (at.empty()) holdUntil_ = now + hold_;
    for (auto& s : subs_)
        if (!s.ended && !s.error && s.path == at) s.error = message;
}

std::vector<std::string> DbSync::wantedStreams() const {
    std::vector<std::string> out;
    bool any =
        std::any_of(subs_.begin(), subs_.end(), [](const Sub& s) { return !s.ended && !s.error; });
    if (!any) return out;
    if (!refused_.count("")) return {""};
    for (auto& s : subs_) {
        if (s.ended || s.error || refused_.count(s.path)) continue;
        if (std::find(out.begin(), out.end(), s.path) == out.end()) out.push_back(s.path);
    }
    return out;
}

const Json& DbSync::valueAt(const std::string& path) const {
    return readDbValue(tree_, path);
}

bool DbSync::ready(const Sub& s) const {
    for (auto& st : synced_)
        if (dbPathCovers(st, s.path)) return true;
    return false;
}

void DbSync::deliverValue(Sub& s, std::vector<Delivery>& out) {
    const Json& now = valueAt(s.path);
    if (s.delivered && now == s.last) return;
    s.delivered = true;
    s.last = now;
    Delivery d;
    d.subscription = s.id;
    d.kind = Kind::Value;
    d.snapshot = DataSnapshot(lastPart(s.path), now);
    out.push_back(std::move(d));
}

void DbSync::deliverChildren(Sub& s, std::vector<Delivery>& out) {
    s.delivered = true;
    const Json& node = valueAt(s.path);
    auto keys = sortedKeys(node);
    // A child that went away and comes back is added again.
    for (auto it = s.seen.begin(); it != s.seen.end();)
        it = node.is_object() && node.contains(*it) ? std::next(it) : s.seen.erase(it);
    std::string previous;
    for (auto& k : keys) {
        if (s.seen.insert(k).second) {
            Delivery d;
            d.subscription = s.id;
            d.kind = Kind::ChildAdded;
            d.snapshot = DataSnapshot(k, node.at(k));
            d.previousChildName = previous;
            out.push_back(std::move(d));
        }
        previous = k;
    }
}

std::vector<DbSync::Delivery> DbSync::collect(double now) {
    std::vector<Delivery> out;
    bool holding = false;
    for (auto& s : subs_) {
        if (s.ended) continue;
        if (s.error) {
            if (!s.delivered && holding) continue;
            Delivery d;
            d.subscription = s.id;
            d.kind = s.kind;
            d.error = s.error;
            d.snapshot = DataSnapshot(lastPart(s.path), Json());
            out.push_back(std::move(d));
            s.delivered = true;
            s.ended = true;
            continue;
        }
        if (!s.delivered) {
            if (holding) continue;
            if (!ready(s)) {
                if (now < holdUntil_) holding = true;
                continue;
            }
        } else if (!ready(s)) {
            // Between streams: the copy holds the last values; nothing changed.
            continue;
        }
        if (s.kind == Kind::Value)
            deliverValue(s, out);
        else
            deliverChildren(s, out);
    }
    return out;
}

// ---- DbHandlers -------------------------------------------------------------------

void DbHandlers::deliver(const DbSync::Delivery& d) const {
    try {
        if (d.kind == DbSync::Kind::Value) {
            auto it = values_.find(d.subscription);
            if (it == values_.end() || !it->second) return;
            ValueChangedEventArgs args;
            if (d.error) args.databaseError = DatabaseError{*d.error};
            args.snapshot = d.snapshot;
            it->second(args);
        } else {
            auto it = children_.find(d.subscription);
            if (it == children_.end() || !it->second) return;
            ChildChangedEventArgs args;
            if (d.error) args.databaseError = DatabaseError{*d.error};
            args.snapshot = d.snapshot;
            args.previousChildName = d.previousChildName;
            it->second(args);
        }
    } catch (const std::exception& e) {
        logError(std::string("A database handler stopped on an error: ") + e.what());
    }
}

}  // namespace ll
