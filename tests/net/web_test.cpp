// The web layer against real servers on 127.0.0.1, and Base64.
#include "platform/net/web.h"
#include "platform/core/address_rules.h"
#include "platform/core/base64.h"
#include "support/test_app.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Polls until the request ends or `seconds` of real time pass.
bool finishes(ll::WebRequest& r, double seconds = 10) {
    auto until = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!r.done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A server on a free port of 127.0.0.1, stopped with the object.
struct LocalServer {
    explicit LocalServer(std::unique_ptr<httplib::Server> s = std::make_unique<httplib::Server>())
        : http(std::move(s)) {
        http->set_keep_alive_max_count(1);  // stopping never waits on an idle connection
    }
    void start() {
        port = http->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { http->listen_after_bind(); });
        // stop() before the loop runs would be lost, and the join would hang.
        while (!http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        http->stop();
        if (thread.joinable()) thread.join();
    }
    std::string url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
    }
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    int port = -1;
};

// The start of a PNG picture of width × height: the signature and the
// header chunk, which is all the web layer reads of it.
std::string pngHeader(unsigned width, unsigned height) {
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (unsigned v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
    return b + std::string("\x08\x06\0\0\0", 5) + std::string(64, '\0');
}
const std::string kPng = pngHeader(16, 16);

}  // namespace

TEST(Base64, MatchesTheStandardVectorsAndRoundTrips) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"reg1:AP09AB~reg2:1234", "cmVnMTpBUDA5QUJ+cmVnMjoxMjM0"},
        {"\xff\xfe\x80", "//6A"}};
    for (auto& [plain, encoded] : cases) {
        EXPECT_EQ(ll::base64Encode(plain), encoded);
        EXPECT_EQ(ll::base64Decode(encoded), std::string(plain));
    }
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg=="})
        EXPECT_FALSE(ll::base64Decode(bad)) << bad;
}

TEST(Web, FormBodyKeepsTheFieldOrderAndEncodesSpacesAsPercent20) {
    EXPECT_EQ(ll::encodeForm({{"cookie", "a b+c/="}, {"auth", "X~Y+Z"}}),
              "cookie=a%20b%2Bc%2F%3D&auth=X~Y%2BZ");
}

TEST(Web, PostsAFormAndReadsTheAnswer) {
    LocalServer s;
    std::string body, type;
    s.http->Post("/form", [&](const httplib::Request& rq, httplib::Response& rs) {
        body = rq.body;
        type = rq.get_header_value("Content-Type");
        rs.set_content("<status>SUCCESS</status>", "text/xml");
    });
    s.start();
    auto web = std::make_shared<ll::CurlWeb>();
    auto r = web->postForm(s.url("/form"), {{"cookie", "c 1"}, {"auth", "a+2"}});
    ASSERT_TRUE(finishes(*r));
    EXPECT_EQ(r->result(), ll::WebRequest::Result::Success);
    EXPECT_FALSE(r->isNetworkError() || r->isHttpError());
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->text(), "<status>SUCCESS</status>");
    EXPECT_EQ(body, "cookie=c%201&auth=a%2B2");
    EXPECT_EQ(type, "application/x-www-form-urlencoded");
}

TEST(Web, ReportsHttpErrorsNetworkErrorsAndOversizedAnswers) {
    LocalServer s;
    s.http->Post("/fail", [](const httplib::Request&, httplib::Response& rs) {
        rs.status = 503;
        rs.set_content("busy", "text/plain");
    });
    s.http->Post("/big", [](const httplib::Request&, httplib::Response& rs) {
        rs.set_content(std::string(200000, 'x'), "text/plain");
    });
    s.http->Post("/slow", [](const httplib::Request&, httplib::Response& rs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        rs.set_content("late", "text/plain");
    });
    s.start();
    auto web = std::make_shared<ll::CurlWeb>();

    auto http = web->postForm(s.url("/fail"), {});
    ASSERT_TRUE(finishes(*http));
    EXPECT_TRUE(http->isHttpError());
    EXPECT_FALSE(http->isNetworkError());
    EXPECT_EQ(http->responseCode(), 503);
    EXPECT_EQ(http->error(), "HTTP/1.1 503");

    ll::WebOptions small;
    small.maxBodyBytes = 1000;
    auto big = web->postForm(s.url("/big"), {}, small);
    ASSERT_TRUE(finishes(*big));
    EXPECT_TRUE(big->isNetworkError());
    EXPECT_EQ(big->result(), ll::WebRequest::Result::DataProcessingError);
    EXPECT_EQ(big->error(), "the answer is larger than 1000 bytes");
    EXPECT_TRUE(big->text().empty());

    ll::WebOptions quick;
    quick.timeoutSeconds = 0.2;
    auto slow = web->postForm(s.url("/slow"), {}, quick);
    ASSERT_TRUE(finishes(*slow, 5));
    EXPECT_TRUE(slow->isNetworkError());

    // Nobody listens on a port that was just closed.
    int closedPort;
    {
        LocalServer gone;
        gone.start();
        closedPort = gone.port;
    }
    auto refused = web->postForm("http://127.0.0.1:" + std::to_string(closedPort) + "/x", {});
    ASSERT_TRUE(finishes(*refused));
    EXPECT_TRUE(refused->isNetworkError());
    EXPECT_FALSE(refused->error().empty());

    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "mailto:a@b.example"}) {
        auto r = web->postForm(url, {});
        EXPECT_TRUE(r->done());
        EXPECT_TRUE(r->isNetworkError()) << url;
    }
}

TEST(Web, ARedirectIsNotTakenForTheAnswer) {
    LocalServer s, other;
    int reached = 0;
    other.http->Post("/form", [&](const httplib::Request&, httplib::Response& rs) {
        ++reached;
        rs.set_content("<status>SUCCESS</status>", "text/xml");
    });
    other.start();
    s.http->Post("/moved", [&](const httplib::Request&, httplib::Response& rs) {
        rs.set_redirect(other.url("/form"), 307);
    });
    s.start();
    auto web = std::make_shared<ll::CurlWeb>();
    auto r = web->postForm(s.url("/moved"), {{"auth", "secret"}});
    ASSERT_TRUE(finishes(*r));
    EXPECT_TRUE(r->isHttpError());
    EXPECT_FALSE(r->isNetworkError());
    EXPECT_EQ(r->responseCode(), 307);
    EXPECT_EQ(r->error(), "HTTP/1.1 307: a redirect to another address, which is not followed");
    EXPECT_TRUE(r->text().empty());
    EXPECT_EQ(reached, 0);  // the form and its credentials stayed where they were sent
}

// The address check and the transfer read an address alike: a host written
// percent-encoded is the host the request reaches.
TEST(Web, APercentEncodedHostIsTheHostReached) {
    LocalServer s;
    int reached = 0;
    s.http->Post("/form", [&](const httplib::Request&, httplib::Response& rs) {
        ++reached;
        rs.set_content("ok", "text/plain");
    });
    s.start();
    std::string url = "http://%31%32%37.0.0.1:" + std::to_string(s.port) + "/form";
    ASSERT_TRUE(ll::checkAddressForSecrets(url));
    auto web = std::make_shared<ll::CurlWeb>();
    auto r = web->postForm(url, {});
    ASSERT_TRUE(finishes(*r));
    EXPECT_EQ(r->result(), ll::WebRequest::Result::Success) << r->error();
    EXPECT_EQ(reached, 1);
}

TEST(Web, ReleasingARunningRequestAbortsIt) {
    LocalServer s;
    s.http->Post("/slow", [](const httplib::Request&, httplib::Response& rs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        rs.set_content("late", "text/plain");
    });
    s.http->Post("/fast", [](const httplib::Request&, httplib::Response& rs) {
        rs.set_content("ok", "text/plain");
    });
    s.start();
    auto web = std::make_shared<ll::CurlWeb>();
    auto dropped = web->postForm(s.url("/slow"), {});
    dropped->done();
    dropped.reset();
    auto kept = web->postForm(s.url("/fast"), {});
    ASSERT_TRUE(finishes(*kept));
    EXPECT_EQ(kept->text(), "ok");
}

TEST(Web, DownloadsPicturesOnly) {
    LocalServer s;
    s.http->Get("/logo.png", [](const httplib::Request&, httplib::Response& rs) {
        rs.set_content(kPng, "image/png");
    });
    s.http->Get("/page", [](const httplib::Request&, httplib::Response& rs) {
        rs.set_content("<html>not a picture</html>", "image/png");
    });
    s.http->Get("/moved", [](const httplib::Request&, httplib::Response& rs) {
        rs.set_redirect("/logo.png");
    });
    s.http->Get("/elsewhere", [](const httplib::Request&, httplib::Response& rs) {
        rs.set_redirect("file:///etc/passwd");
    });
    // 1 KB that claims 20000×20000 pixels (1.6 GB once decoded).
    s.http->Get("/huge.png", [](const httplib::Request&, httplib::Response& rs) {
        rs.set_content(pngHeader(20000, 20000) + std::string(1000, '\0'), "image/png");
    });
    s.start();
    auto web = std::make_shared<ll::CurlWeb>();
    auto png = web->getImage(s.url("/logo.png"));
    ASSERT_TRUE(finishes(*png));
    EXPECT_EQ(png->result(), ll::WebRequest::Result::Success);
    EXPECT_EQ(png->text(), kPng);
    auto moved = web->getImage(s.url("/moved"));
    ASSERT_TRUE(finishes(*moved));
    EXPECT_EQ(moved->text(), kPng);
    auto page = web->getImage(s.url("/page"));
    ASSERT_TRUE(finishes(*page));
    EXPECT_EQ(page->result(), ll::WebRequest::Result::DataProcessingError);
    EXPECT_EQ(page->error(), "the answer is not a PNG, JPEG, GIF or WebP picture");
    auto huge = web->getImage(s.url("/huge.png"));
    ASSERT_TRUE(finishes(*huge));
    EXPECT_EQ(huge->result(), ll::WebRequest::Result::DataProcessingError);
    EXPECT_EQ(huge->error(), "the picture is too large (20000×20000; at most 4096×4096)");
    EXPECT_TRUE(huge->text().empty());
    auto elsewhere = web->getImage(s.url("/elsewhere"));
    ASSERT_TRUE(finishes(*elsewhere));
    EXPECT_TRUE(elsewhere->isNetworkError());
    EXPECT_EQ(elsewhere->error(),
              "a redirect to a kind of address that is not followed (only http and https, and "
              "never from https to http)");
}

TEST(Web, RefusesAServerWhoseCertificateIsNotTrusted) {
    lltest::TempDir dir;
    std::string key = dir.path() + "/key.pem", cert = dir.path() + "/cert.pem";
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
        " -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a test certificate";
    LocalServer s(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
    s.http->Post("/form", [](const httplib::Request&, httplib::Response& rs) {
        rs.set_content("secret", "text/plain");
    });
    s.start();

    // The server does answer a client that skips verification...
    httplib::SSLClient probe("127.0.0.1", s.port);
    probe.enable_server_certificate_verification(false);
    auto answer = probe.Post("/form", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "secret");

    // ... but never ours.
    auto web = std::make_shared<ll::CurlWeb>();
    auto r = web->postForm(s.url("/form", "https"), {{"auth", "x"}});
    ASSERT_TRUE(finishes(*r));
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_TRUE(r->text().empty());
}

TEST(Web, HeadlessLayerRecordsWhatWasAsked) {
    auto web = std::make_shared<ll::HeadlessWeb>();
    auto r = web->postForm("https://lookup.example/x", {{"cookie", "1"}, {"auth", "2"}});
    EXPECT_TRUE(r->done());
    EXPECT_TRUE(r->isNetworkError());
    ASSERT_EQ(web->asked.size(), 1u);
    EXPECT_EQ(web->asked[0].method, "POST");
    EXPECT_EQ(web->asked[0].body, "cookie=1&auth=2");
}
