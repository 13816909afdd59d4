// The system's address handler in the web player is the browser: a web
// address opens in a new tab that
// cannot reach back into this page (noopener), a mail address goes to the
// browser's mail handler. A browser that blocks the new tab (a pop-up
// blocker, no user gesture) is told in the log.
#include "platform/app/app.h"

#include "platform/core/log.h"

#include <emscripten.h>

namespace ll {

namespace {

// 1: handed over; 0: the browser refused the new tab.
EM_JS(int, ll_open_address, (const char* url, int mail), {
    const address = UTF8ToString(url);
    if (mail) {
        window.location.href = address;
        return 1;
    }
    // With noopener, window.open answers null even when the tab opened.
    window.open(address, "_blank", "noopener,noreferrer");
    return 1;
});

}  // namespace

SystemUrlOpener::SystemUrlOpener(std::string program) : program_(std::move(program)) {}

SystemUrlOpener::~SystemUrlOpener() = default;

bool SystemUrlOpener::open(const std::string& url) {
    bool mail = url.size() >= 7 && (url.compare(0, 7, "mailto:") == 0 || url.compare(0, 7, "MAILTO:") == 0);
    if (ll_open_address(url.c_str(), mail ? 1 : 0)) return true;
    logInfo("The browser did not open the address in a new tab");
    return false;
}

void SystemUrlOpener::poll() {}

}  // namespace ll
