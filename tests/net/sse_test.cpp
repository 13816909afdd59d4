// The event-stream reader: events come out the same however the bytes are
// cut, and a stream that outgrows the cap stops being read.
#include "platform/net/sse.h"

#include <gtest/gtest.h>

namespace {

using Events = std::vector<ll::SseEvent>;

Events readInPieces(const std::string& stream, std::size_t piece, std::size_t cap = 1 << 20) {
    ll::SseReader r(cap);
    Events out;
    for (std::size_t k = 0; k < stream.size(); k += piece)
        EXPECT_TRUE(r.feed(std::string_view(stream).substr(k, piece), out));
    return out;
}

std::string describe(const Events& es) {
    std::string s;
    for (auto& e : es) s += "[" + e.type + "|" + e.data + "|" + e.id + "]";
    return s;
}

// The database's own events, then the corners of the format: CR and CRLF
// line ends, a comment, an event name without data (not reported), data on
// several lines, a field without a colon, an unknown field, a leading BOM.
const std::string kStream =
    "\xEF\xBB\xBF"
    "event: put\ndata: {\"path\":\"/\",\"data\":{\"a\":1}}\n\n"
    "event: keep-alive\r\ndata: null\r\n\r\n"
    ": a comment\n"
    "event: patch\rdata: {\"path\":\"/\",\r"
    "data: \"data\":{\"b\":2}}\r\r"
    "event: nothing\n\n"
    "data\nid: 7\nretry: 10\nbogus: x\n\n"
    "event:auth_revoked\ndata:\"gone\"\n\n";

const std::string kExpected =
    "[put|{\"path\":\"/\",\"data\":{\"a\":1}}|]"
    "[keep-alive|null|]"
    "[patch|{\"path\":\"/\",\n\"data\":{\"b\":2}}|]"
    "[message||7]"
    "[auth_revoked|\"gone\"|7]";

class SsePieces : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SsePieces, EventsDoNotDependOnHowTheBytesAreCut) {
    EXPECT_EQ(describe(readInPieces(kStream, GetParam())), kExpected);
}

INSTANTIATE_TEST_SUITE_P(PieceSizes, SsePieces, ::testing::Values(1, 2, 3, 5, 7, 64, 4096));

TEST(Sse, AnEventOrALineOverTheCapEndsTheReading) {
    ll::SseReader r(64);
    Events out;
    EXPECT_TRUE(r.feed("event: put\ndata: small\n\n", out));
    EXPECT_EQ(out.size(), 1u);
    // Many data lines that together outgrow the cap.
    std::string big;
    for (int k = 0; k < 20; ++k) big += "data: 0123456789\n";
    EXPECT_FALSE(r.feed(big, out));
    EXPECT_TRUE(r.overflowed());
    EXPECT_FALSE(r.feed("\n\nevent: put\ndata: later\n\n", out));
    EXPECT_EQ(out.size(), 1u);

    // One endless line, never ended.
    ll::SseReader line(64);
    Events none;
    EXPECT_TRUE(line.feed(std::string(40, 'x'), none));
    EXPECT_FALSE(line.feed(std::string(40, 'x'), none));
    EXPECT_TRUE(none.empty());
}

}  // namespace
