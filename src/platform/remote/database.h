// The hosted realtime database as scripts see it: anonymous sign-in, a tree
// of JSON values addressed by slash-separated paths, and subscriptions to a
// location's value and to the children added under it.
//
//     auto& db = ll::database();
//     db.signInAnonymously([](const ll::SignInResult& r) { ... });
//     db.setDatabaseUrl(url);
//     db.rootReference().child("enableBannerAd").onValueChanged(handler);
//
// Subscriptions last for the run. A value-changed handler runs once with the
// location's value soon after subscribing (a snapshot that does not exist
// when the location is empty) and again whenever that value really changes;
// a child-added handler runs once for every child present, in the
// database's key order, and again for each child added later. A location the
// database refuses to read gets one event carrying a DatabaseError, and no
// more. Everything (sign-in outcomes included) is delivered on the main
// thread, from a queue drained once per frame, so a handler never races the
// screens.
//
// Tokens and the sign-in key stay inside the implementation: nothing here
// returns them, and no message it delivers or logs contains them.
#pragma once

#include "platform/core/json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ll {

// A value read from the database (its key is the last part of its path).
class DataSnapshot {
  public:
    DataSnapshot() = default;
    DataSnapshot(std::string key, Json value) : key_(std::move(key)), value_(std::move(value)) {}
    const std::string& key() const { return key_; }
    bool exists() const { return !value_.is_null(); }
    // Texts, numbers, booleans or objects; null when the location is empty.
    const Json& value() const { return value_; }
    // The value as compact JSON text ("null" when empty).
    std::string rawJsonValue() const;

  private:
    std::string key_;
    Json value_;
};

struct DatabaseError {
    std::string message;
};

struct ValueChangedEventArgs {
    std::optional<DatabaseError> databaseError;
    DataSnapshot snapshot;
};

struct ChildChangedEventArgs {
    std::optional<DatabaseError> databaseError;
    DataSnapshot snapshot;
    std::string previousChildName;  // the key before it in key order, or empty
};

using ValueChangedHandler = std::function<void(const ValueChangedEventArgs&)>;
using ChildChangedHandler = std::function<void(const ChildChangedEventArgs&)>;

struct SignInResult {
    enum class Status { Canceled, Faulted, Completed };
    Status status = Status::Faulted;
    std::string error;  // Faulted: what went wrong, for the log
};

class RealtimeDatabase;

// A location in the database. Cheap to copy; valid while its database is.
class DatabaseReference {
  public:
    DatabaseReference(RealtimeDatabase& db, std::string path) : db_(&db), path_(std::move(path)) {}
    // A location below this one; `path` may hold several parts ("a/b").
    DatabaseReference child(std::string_view path) const;
    const std::string& path() const { return path_; }  // "" for the root
    void onValueChanged(ValueChangedHandler handler) const;
    void onChildAdded(ChildChangedHandler handler) const;

  private:
    RealtimeDatabase* db_;
    std::string path_;
};

class RealtimeDatabase {
  public:
    virtual ~RealtimeDatabase() = default;

    // Whether the database at `url` can be reached from this device (its host
    // resolves and a route leads there). Answers in a later frame.
    virtual void checkReachable(const std::string& url, std::function<void(bool)> done) = 0;
    // Signs in without an account, with the key of the app's configuration.
    virtual void signInAnonymously(std::function<void(const SignInResult&)> done) = 0;
    virtual void setDatabaseUrl(const std::string& url) = 0;
    DatabaseReference rootReference() { return DatabaseReference(*this, ""); }

    // Delivers everything that arrived since the last call. The engine calls
    // it once per frame.
    virtual void dispatch() = 0;

    virtual void subscribeValue(const std::string& path, ValueChangedHandler handler) = 0;
    virtual void subscribeChildAdded(const std::string& path, ChildChangedHandler handler) = 0;
};

class DbSync;
class DbHandlers;

// No network: a deterministic stand-in for tests and players without a
// database. It records what was asked, answers reachability and sign-in as
// told (by default: not reachable), and lets a test feed the tree as a
// database stream would.
class HeadlessRealtimeDatabase : public RealtimeDatabase {
  public:
    HeadlessRealtimeDatabase();
    ~HeadlessRealtimeDatabase() override;

    bool reachable = false;
    SignInResult signInOutcome{SignInResult::Status::Completed, {}};
    std::vector<std::string> asked;  // "reachable URL", "signIn", "url URL", "value P", "child P"

    // What a stream of the whole database would bring (paths from the root).
    void put(const std::string& path, const Json& value);
    void patch(const std::string& path, const Json& children);
    // The database stops letting this location be read.
    void refuse(const std::string& path, const std::string& message);

    void checkReachable(const std::string& url, std::function<void(bool)> done) override;
    void signInAnonymously(std::function<void(const SignInResult&)> done) override;
    void setDatabaseUrl(const std::string& url) override;
    void dispatch() override;
    void subscribeValue(const std::string& path, ValueChangedHandler handler) override;
    void subscribeChildAdded(const std::string& path, ChildChangedHandler handler) override;

  private:
    std::unique_ptr<DbSync> sync_;
    std::unique_ptr<DbHandlers> handlers_;
    std::vector<std::function<void()>> pending_;
    int nextId_ = 1;
};

// The hosted database over the network: libcurl on the desktop
// (curl_database.h), the browser's fetch and event streams in the web player
// (fetch_database.cpp).
std::unique_ptr<RealtimeDatabase> makeHostedDatabase();

// The running engine's database.
RealtimeDatabase& database();

}  // namespace ll
