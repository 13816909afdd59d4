// The local copy of the database: its storage rules, its key order and the
// events it owes each subscription as streams report what they receive.
#include "platform/remote/db_sync.h"

#include <gtest/gtest.h>

namespace {

using ll::DbSync;
using ll::Json;
using Kind = DbSync::Kind;

// What came out, one line per delivery: "id key=value" or "id error: m".
std::vector<std::string> lines(const std::vector<DbSync::Delivery>& ds) {
    std::vector<std::string> out;
    for (auto& d : ds) {
        std::string s = std::to_string(d.subscription) + " ";
        if (d.error)
            s += "error: " + *d.error;
        else
            s += d.snapshot.key() + "=" + d.snapshot.rawJsonValue();
        out.push_back(s);
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(DbKeys, IntegerKeysComeFirstByValueThenTheOthersByBytes) {
    std::vector<std::string> keys = {"b", "-Nz", "10", "2",   "-1",         "A",         "007",
                                     "7", "a",   "1a", "-Na", "2147483648", "2147483647"};
    std::sort(keys.begin(), keys.end(), [](auto& x, auto& y) { return ll::dbKeyLess(x, y); });
    EXPECT_EQ(keys, (std::vector<std::string>{"-1", "2", "7", "007", "10", "2147483647", "-Na",
                                              "-Nz", "1a", "2147483648", "A", "a", "b"}));
}

TEST(DbValues, NoArraysNullsOrEmptyNodesAreStored) {
    EXPECT_EQ(ll::normalizeDbValue(Json::parse(R"([{"icon":"x"}, null, {"icon":"y"}])")),
              Json::parse(R"({"0":{"icon":"x"},"2":{"icon":"y"}})"));
    EXPECT_EQ(ll::normalizeDbValue(Json::parse(R"({"a":null,"b":{},"c":{"d":[]}})")), Json());
    Json tree;
    ll::writeDbValue(tree, "a/b", "x");
    ll::writeDbValue(tree, "a/b/c", 1);  // below a plain value: the value gives way
    EXPECT_EQ(tree, Json::parse(R"({"a":{"b":{"c":1}}})"));
    ll::writeDbValue(tree, "a/b/c", nullptr);
    EXPECT_EQ(tree, Json());  // emptied nodes disappear, up to the root
    EXPECT_EQ(ll::splitDbPath("/a//b/"), (std::vector<std::string>{"a", "b"}));
}

TEST(DbValues, DeepNestingIsRefusedBeforeItIsRead) {
    EXPECT_TRUE(ll::parseDbJson(std::string(60, '[') + std::string(60, ']')));
    EXPECT_FALSE(ll::parseDbJson(std::string(100000, '[') + std::string(100000, ']')));
    EXPECT_TRUE(ll::parseDbJson(
        R"({"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})"));
    EXPECT_FALSE(ll::parseDbJson("{\"path\":\"/\",\"data\":"));
}

TEST(DbSyncEvents, FirstCallsInSubscriptionOrderThenOnlyRealChanges) {
    DbSync sync;
    sync.subscribe(1, Kind::ChildAdded, "list");
    sync.subscribe(2, Kind::Value, "on");
    sync.subscribe(3, Kind::Value, "missing");
    sync.subscribe(4, Kind::Value, "slides/icon");
    EXPECT_EQ(sync.wantedStreams(), std::vector<std::string>{""});
    EXPECT_TRUE(sync.collect(0).empty());  // nothing is known before the first put

    sync.put("", "/", Json::parse(R"({"on":"false","slides":{"icon":"i1"},
        "list":{"-Nb":{"n":2},"-Na":{"n":1},"5":{"n":0}}})"));
    EXPECT_EQ(lines(sync.collect(0)), (Lines{"1 5={\"n\":0}", "1 -Na={\"n\":1}", "1 -Nb={\"n\":2}",
                                             "2 on=\"false\"", "3 missing=null", "4 icon=\"i1\""}));

    // The same tree again (a reconnect) owes nothing; a real change owes one call.
    sync.put("", "/", sync.tree());
    EXPECT_TRUE(sync.collect(0).empty());
    sync.put("", "/on", true);
    sync.put("", "/slides", Json::parse(R"({"icon":"i1","link":"l"})"));
    EXPECT_EQ(lines(sync.collect(0)), (Lines{"2 on=true"}));

    // A child added is one event; a changed or removed child none.
    EXPECT_TRUE(sync.patch("", "/list", Json::parse(R"({"-Nc":{"n":3},"-Na":{"n":9},"5":null})")));
    EXPECT_EQ(lines(sync.collect(0)), (Lines{"1 -Nc={\"n\":3}"}));
    // A removed child that comes back is added again.
    sync.put("", "/list/5", Json::parse(R"({"n":0})"));
    EXPECT_EQ(lines(sync.collect(0)), (Lines{"1 5={\"n\":0}"}));

    // A subscription made after the data is known gets its first call at once.
    sync.subscribe(5, Kind::Value, "on");
    EXPECT_EQ(lines(sync.collect(0)), (Lines{"5 on=true"}));
}

TEST(DbSyncEvents, AMalformedPatchChangesNothing) {
    DbSync sync;
    sync.subscribe(1, Kind::Value, "a");
    sync.put("", "", Json::parse(R"({"a":"x"})"));
    sync.collect(0);
    EXPECT_FALSE(sync.patch("", "/", "not an object"));
    EXPECT_FALSE(sync.patch("", "/", Json::array({1, 2})));
    EXPECT_EQ(sync.tree(), Json::parse(R"({"a":"x"})"));
    EXPECT_TRUE(sync.collect(0).empty());
}

TEST(DbSyncEvents, ARefusedLocationEndsOnlyItsOwnSubscriptions) {
    DbSync sync(10);
    sync.subscribe(1, Kind::ChildAdded, "list");
    sync.subscribe(2, Kind::Value, "a");
    sync.subscribe(3, Kind::Value, "b");
    sync.subscribe(4, Kind::Value, "slides/icon");
    // The root may not be read: one stream per location instead.
    sync.refuse("", "Permission denied", 0);
    EXPECT_EQ(sync.wantedStreams(), (std::vector<std::string>{"list", "a", "b", "slides/icon"}));
    sync.refuse("a", "Permission denied", 0);
    EXPECT_EQ(sync.wantedStreams(), (std::vector<std::string>{"list", "b", "slides/icon"}));

    // The later locations answer first; their first calls wait for the
    // earlier ones, so the order stays the subscription order.
    sync.put("b", "/", "B");
    sync.put("slides/icon", "/", "I");
    EXPECT_TRUE(sync.collect(1).empty());
    sync.put("list", "/", Json::parse(R"({"k":{"n":1}})"));
    EXPECT_EQ(lines(sync.collect(1)),
              (Lines{"1 k={\"n\":1}", "2 error: Permission denied", "3 b=\"B\"", "4 icon=\"I\""}));
    sync.put("b", "/", "B2");
    EXPECT_EQ(lines(sync.collect(2)), (Lines{"3 b=\"B2\""}));
}

TEST(DbSyncEvents, ALocationThatNeverAnswersHoldsTheOthersOnlyForAWhile) {
    DbSync sync(5);
    sync.subscribe(1, Kind::Value, "slow");
    sync.subscribe(2, Kind::Value, "fast");
    sync.refuse("", "Permission denied", 100);
    sync.put("fast", "/", 1);
    EXPECT_TRUE(sync.collect(101).empty());
    EXPECT_EQ(lines(sync.collect(106)), (Lines{"2 fast=1"}));
    sync.put("slow", "/", 2);
    EXPECT_EQ(lines(sync.collect(107)), (Lines{"1 slow=2"}));
}

}  // namespace

// A 600 KB event whose path has 120 000 keys once overflowed the network
// thread's stack; a location deeper than the database allows is refused
// whole and the copy stays as it was.
TEST(DbSyncEvents, LocationsDeeperThanTheDatabaseAllowsAreRefused) {
    auto path = [](std::size_t keys) {
        std::string p;
        for (std::size_t i = 0; i < keys; ++i) p += "/k";
        return p;
    };
    auto event = [](const std::string& at) {
        return Json{{"path", at}, {"data", "x"}}.dump();
    };
    DbSync sync;
    ASSERT_FALSE(sync.apply("", "put", R"({"path":"/","data":{"on":"true"}})"));
    const Json before = sync.tree();
    struct Case {
        std::string stream, type, data;
        bool written;
    };
    const Case cases[] = {
        {"", "put", event(path(120000)), false},
        {"", "patch", Json{{"path", path(120000)}, {"data", {{"a", 1}}}}.dump(), false},
        {"", "put", event(path(ll::kMaxDbPathDepth + 1)), false},
        {"slides", "put", event(path(ll::kMaxDbPathDepth)), false},  // the stream's key counts
        {"", "patch", Json{{"path", path(ll::kMaxDbPathDepth)}, {"data", {{"a", 1}}}}.dump(),
         false},
        {"", "put", event(path(ll::kMaxDbPathDepth)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + std::to_string(c.data.size()) + " bytes");
        auto problem = sync.apply(c.stream, c.type, c.data);
        EXPECT_EQ(!problem, c.written) << problem.value_or("");
        if (!c.written) {
            EXPECT_EQ(sync.tree(), before);
            EXPECT_TRUE(problem->find("levels deep") != std::string::npos ||
                        problem->find("cannot be read") != std::string::npos)
                << *problem;
        }
    }
    EXPECT_EQ(sync.valueAt(path(ll::kMaxDbPathDepth)), "x");
    ASSERT_FALSE(sync.apply("", "put", Json{{"path", path(ll::kMaxDbPathDepth)}, {"data", nullptr}}.dump()));
    EXPECT_EQ(sync.tree(), before);  // the emptied chain went, up to the stream's own value
}

// A stream that keeps adding promoted apps (150 000 once took 347 MB and
// made quitting take 10 s) is stopped at the copy's cap on children.
TEST(DbSyncEvents, ALocationTakesAtMostTheCapOfChildren) {
    DbSync sync;
    sync.subscribe(1, Kind::ChildAdded, "OurAppsInterstitial");
    ll::Json many = ll::Json::object();
    for (std::size_t i = 0; i <= ll::kMaxDbChildren; ++i) many["k" + std::to_string(i)] = 1;
    auto put = [](const std::string& at, const Json& data) {
        return Json{{"path", at}, {"data", data}}.dump();
    };
    EXPECT_TRUE(sync.apply("", "put", put("/", {{"OurAppsInterstitial", many}})));  // one too many
    many.erase("k0");
    ASSERT_FALSE(sync.apply("", "put", put("/", {{"OurAppsInterstitial", many}})));
    EXPECT_EQ(sync.collect(0).size(), ll::kMaxDbChildren);
    // One more child, by put or by patch, is refused and leaves the copy as it was.
    auto problem = sync.apply("", "put", put("/OurAppsInterstitial/extra", {{"icon", "i"}}));
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("more than 1000 children"), std::string::npos) << *problem;
    EXPECT_TRUE(sync.apply("", "patch", put("/OurAppsInterstitial", {{"extra", 1}})));
    EXPECT_EQ(sync.valueAt("OurAppsInterstitial").size(), ll::kMaxDbChildren);
    EXPECT_TRUE(sync.collect(0).empty());
    // Changing or removing children that are there is fine.
    EXPECT_FALSE(sync.apply("", "put", put("/OurAppsInterstitial/k1", "changed")));
    EXPECT_FALSE(sync.apply("", "patch", put("/OurAppsInterstitial", {{"k2", nullptr}, {"new", 1}})));
    EXPECT_EQ(sync.valueAt("OurAppsInterstitial/new"), 1);
}
