// The browser's fetch() as the web player's services use it: one transfer
// started with its limits, its answer (or, for a stream, each piece of it as
// it arrives) handed back on the main thread between frames.
//
// The browser shows a page's script no difference between a refused
// connection, a failed name lookup, a time-out it imposes and an answer
// that lacks the CORS headers this page needs: all of them are Unreachable.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ll {

struct BrowserFetchRequest {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    double timeoutSeconds = 30;        // the whole transfer; 0 for none
    double answerTimeoutSeconds = 15;  // until the answer's headers; 0 for none
    std::size_t maxBodyBytes = 1u << 20;
    bool followRedirects = false;
    bool stream = false;  // pieces go to onPiece as they arrive, none is kept
    // Only whether the host answers at all: the answer stays opaque (no
    // status, no body), and no CORS headers are needed.
    bool probeOnly = false;
};

struct BrowserFetchAnswer {
    enum class Kind { Answered, Unreachable, TimedOut, OverCap, RedirectRefused };
    Kind kind = Kind::Unreachable;
    long status = 0;
    std::string contentType;
    std::string body;
    std::string detail;  // the browser's own words, for the log
};

// Starts the transfer; `done` runs once, later (never inside this call).
// Returns an id for cancelFetch.
int startBrowserFetch(const BrowserFetchRequest& request,
                      std::function<void(BrowserFetchAnswer)> done,
                      std::function<void(std::string_view piece)> onPiece = {});
// Aborts a transfer; its `done` does not run.
void cancelBrowserFetch(int id);

// What the log and the scripts are told of an unreachable service.
inline constexpr const char* kUnreachableFromPage =
    "the service cannot be reached from this page (no connection, no answer in time, or an "
    "answer without the CORS headers the browser needs)";

}  // namespace ll
