// Opening an address outside the app with a real handler process: started
// with the address as its one argument, never waited for, reaped later.
#include "platform/app/app.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

bool eventually(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A stand-in for xdg-open: waits until the test lets it go (or 10 s pass),
// writes how many arguments it got and the first one, and fails with 3.
std::string fakeHandler(const std::string& dir) {
    std::string path = dir + "/fake-xdg-open";
    ll::writeFileAtomically(path,
                            "#!/bin/sh\n"
                            "i=0\n"
                            "while [ ! -e '" +
                                dir +
                                "/go' ] && [ $i -lt 1000 ]; do\n"
                                "  sleep 0.01; i=$((i+1))\n"
                                "done\n"
                                "[ -t 0 ] && tty=yes || tty=no\n"
                                "printf '%s\\n' \"$#\" \"$1\" \"$tty\" > '" +
                                dir +
                                "/args.tmp'\n"
                                "mv '" +
                                dir + "/args.tmp' '" + dir +
                                "/args'\n"
                                "exit 3\n");
    chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

TEST(SystemUrlOpener, StartsTheHandlerWithTheAddressAndDoesNotWait) {
    lltest::TempDir dir;
    ll::log().clear();
    auto opener = std::make_unique<ll::SystemUrlOpener>(fakeHandler(dir.path()));
    ll::SystemUrlOpener* raw = opener.get();
    ll::App app(std::move(opener), "desktop", "id", "name");
    // Shell syntax in an address is only text to the handler.
    std::string url = "https://a.example/?q=$(touch%20" + dir.path() + "/owned);x=`id`&y='a'|z";
    ASSERT_TRUE(app.openUrl(url));
    // The handler is still waiting for "go", so the app did not wait for it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/args"));
    EXPECT_EQ(raw->running(), 1u);

    ll::writeFileAtomically(dir.path() + "/go", "");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir.path() + "/args"); }));
    EXPECT_EQ(ll::readFile(dir.path() + "/args"), "1\n" + url + "\nno\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/owned"));

    // Reaped once it ends (no zombie), its failure logged.
    ASSERT_TRUE(eventually([&] {
        app.poll();
        return raw->running() == 0;
    }));
    EXPECT_TRUE(ll::log().contains("No application handled the opened address (" + dir.path() +
                                   "/fake-xdg-open ended with status 3)"));
}

TEST(SystemUrlOpener, AHandlerThatCannotStartIsLogged) {
    ll::log().clear();
    ll::App app(std::make_unique<ll::SystemUrlOpener>("/no/such/dir/xdg-open"), "desktop", "id",
                "name");
    // The address was handed on as far as this app can: callers count it as opened.
    EXPECT_TRUE(app.openUrl("https://a.example/"));
    EXPECT_TRUE(ll::log().contains(
        "Cannot start /no/such/dir/xdg-open to open an address: No such file or directory"));
    EXPECT_FALSE(app.openUrl("file:///etc/passwd"));
}
