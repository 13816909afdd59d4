#include "platform/remote/database.h"

#include "platform/remote/db_sync.h"

#include <chrono>

namespace ll {

std::string DataSnapshot::rawJsonValue() const {
    return value_.dump(-1, ' ', false, Json::error_handler_t::replace);
}

DatabaseReference DatabaseReference::child(std::string_view path) const {
    return DatabaseReference(*db_, joinDbPath(path_, path));
}

void DatabaseReference::onValueChanged(ValueChangedHandler handler) const {
    db_->subscribeValue(path_, std::move(handler));
}

void DatabaseReference::onChildAdded(ChildChangedHandler handler) const {
    db_->subscribeChildAdded(path_, std::move(handler));
}

// ---- HeadlessRealtimeDatabase -----------------------------------------------------

namespace {
double secondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

HeadlessRealtimeDatabase::HeadlessRealtimeDatabase()
    : sync_(std::make_unique<DbSync>()), handlers_(std::make_unique<DbHandlers>()) {}

HeadlessRealtimeDatabase::~HeadlessRealtimeDatabase() = default;

void HeadlessRealtimeDatabase::put(const std::string& path, const Json& value) {
    sync_->put("", path, value);
}

void HeadlessRealtimeDatabase::patch(const std::string& path, const Json& children) {
    sync_->patch("", path, children);
}

void HeadlessRealtimeDatabase::refuse(const std::string& path, const std::string& message) {
    sync_->refuse(path, message, secondsNow());
}

void HeadlessRealtimeDatabase::checkReachable(const std::string& url,
                                              std::function<void(bool)> done) {
    asked.push_back("reachable " + url);
    bool r = reachable;
    pending_.push_back([done = std::move(done), r] { done(r); });
}

void HeadlessRealtimeDatabase::signInAnonymously(std::function<void(const SignInResult&)> done) {
    asked.push_back("signIn");
    pending_.push_back([done = std::move(done), r = signInOutcome] { done(r); });
}

void HeadlessRealtimeDatabase::setDatabaseUrl(const std::string& url) {
    asked.push_back("url " + url);
}

void HeadlessRealtimeDatabase::subscribeValue(const std::string& path,
                                              ValueChangedHandler handler) {
    asked.push_back("value " + path);
    int id = nextId_++;
    sync_->subscribe(id, DbSync::Kind::Value, path);
    handlers_->add(id, std::move(handler));
}

void HeadlessRealtimeDatabase::subscribeChildAdded(const std::string& path,
                                                   ChildChangedHandler handler) {
    asked.push_back("child " + path);
    int id = nextId_++;
    sync_->subscribe(id, DbSync::Kind::ChildAdded, path);
    handlers_->add(id, std::move(handler));
}

void HeadlessRealtimeDatabase::dispatch() {
    auto now = std::move(pending_);
    pending_.clear();
    for (auto& f : now) f();
    for (auto& d : sync_->collect(secondsNow())) handlers_->deliver(d);
}

}  // namespace ll
