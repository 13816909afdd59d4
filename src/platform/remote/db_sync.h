// The client's copy of the hosted database and the bookkeeping of its
// subscriptions, kept apart from any connection so that every
// implementation (and its tests) shares one set of rules.
//
// The database has no arrays, no nulls and no empty objects: a value written
// as an array is a node whose children are keyed "0", "1", ...; writing null
// removes a node; a node left without children disappears. Children are
// ordered by key as the database orders them: keys that read as 32-bit
// integers first, by number, then the others by their bytes.
//
// Streams report what they receive (put, patch, refusal); collect() then
// says which handlers are owed which event. The first event of each
// subscription comes out in subscription order: a subscription that is still
// waiting for its location holds back the first events of later ones, for a
// bounded time once streams had to be split (see refuse()).
#pragma once

#include "platform/core/json.h"
#include "platform/remote/database.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

// Database key order: integer-like keys first, by value, then by bytes.
bool dbKeyLess(std::string_view a, std::string_view b);

// Locations are at most this many keys deep (the hosted database allows 32
// levels); an event for a deeper one is refused before any work on it.
constexpr std::size_t kMaxDbPathDepth = 32;
bool dbPathTooDeep(std::string_view path);
// A location holds at most this many children in the copy: the app reads a
// handful of settings and a list of which it shows nine, and a stream that
// keeps adding children would otherwise grow the copy and the work of every
// frame without end. An event past it is refused like a misbehaving one.
constexpr std::size_t kMaxDbChildren = 1000;
// Whether no node of `value` has more than kMaxDbChildren children, and
// whether writing at `path` adds no child to a node already holding that many.
bool dbValueFits(const Json& value);
bool dbPathFits(const Json& tree, std::string_view path);

// "a/b/c" -> {"a","b","c"}; empty parts (leading, trailing or doubled
// slashes) are dropped, so "/", "" and "//" all name the root.
std::vector<std::string> splitDbPath(std::string_view path);
std::string joinDbPath(std::string_view a, std::string_view b);
// Whether `ancestor` is `path` or lies above it.
bool dbPathCovers(std::string_view ancestor, std::string_view path);

// A value as the database stores it: arrays become integer-keyed nodes,
// nulls and empty nodes vanish (the result is null when nothing is left).
Json normalizeDbValue(const Json& value);

// The value at `path` of a normalized tree (null when it holds nothing),
// and writing one there (null removes it; emptied nodes disappear).
const Json& readDbValue(const Json& tree, std::string_view path);
void writeDbValue(Json& tree, std::string_view path, Json value);

// Parses JSON received from the outside, refusing nesting deeper than
// `maxDepth` before the reader sees it. Empty on any fault.
std::optional<Json> parseDbJson(std::string_view text, int maxDepth = 64);

class DbSync {
  public:
    enum class Kind { Value, ChildAdded };
    struct Delivery {
        int subscription = 0;
        Kind kind = Kind::Value;
        std::optional<std::string> error;
        DataSnapshot snapshot;
        std::string previousChildName;
    };

    explicit DbSync(double firstCallHoldSeconds = 5) : hold_(firstCallHoldSeconds) {}

    // Ids are the caller's, unique per subscription.
    void subscribe(int id, Kind kind, const std::string& path);

    // A put at `path` below the stream's location replaces the value there;
    // a put at the location itself ("" or "/") also marks the stream as in
    // step with the database. False (and nothing written) when the location
    // is deeper than kMaxDbPathDepth.
    bool put(const std::string& stream, const std::string& path, const Json& data);
    // A patch writes each member of `data` below `path`; false (and nothing
    // written) when `data` is not an object, a member lies too deep, or a
    // node would pass kMaxDbChildren (the same holds for put).
    bool patch(const std::string& stream, const std::string& path, const Json& data);
    // One "put" or "patch" event of the stream as it arrived
    // ({"path": ..., "data": ...}); what is wrong with it, or nothing when it
    // was written. A refused event leaves the copy as it was. `*whole` says
    // whether it was a put of the stream's whole location.
    std::optional<std::string> apply(const std::string& stream, const std::string& type,
                                     std::string_view data, bool* whole = nullptr);
    // The database refuses to let the stream's location be read. Refusing
    // the root splits the work into one stream per subscribed location;
    // refusing a subscribed location ends those subscriptions with `message`.
    void refuse(const std::string& stream, const std::string& message, double now);

    // The locations streams should follow now.
    std::vector<std::string> wantedStreams() const;
    // The events owed since the last call, in delivery order.
    std::vector<Delivery> collect(double now);

    const Json& tree() const { return tree_; }
    // The value at a location; null when it holds nothing.
    const Json& valueAt(const std::string& path) const;
    bool inStep(const std::string& stream) const { return synced_.count(stream) > 0; }

  private:
    struct Sub {
        int id = 0;
        Kind kind = Kind::Value;
        std::string path;
        bool delivered = false;
        bool ended = false;
        std::optional<std::string> error;
        Json last;                   // Value: what the handler saw last
        std::set<std::string> seen;  // ChildAdded: children already reported
    };
    bool ready(const Sub& s) const;
    void deliverValue(Sub& s, std::vector<Delivery>& out);
    void deliverChildren(Sub& s, std::vector<Delivery>& out);

    Json tree_;
    std::vector<Sub> subs_;
    std::set<std::string> synced_;
    std::map<std::string, std::string> refused_;  // location -> the database's message
    double hold_;
    double holdUntil_ = -1;
};

// Handlers by subscription id; deliver() runs the one a delivery is for and
// logs (never rethrows) what it throws.
class DbHandlers {
  public:
    void add(int id, ValueChangedHandler handler) { values_[id] = std::move(handler); }
    void add(int id, ChildChangedHandler handler) { children_[id] = std::move(handler); }
    void deliver(const DbSync::Delivery& d) const;

  private:
    std::map<int, ValueChangedHandler> values_;
    std::map<int, ChildChangedHandler> children_;
};

}  // namespace ll
