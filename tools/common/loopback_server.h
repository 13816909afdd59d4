// Runs a stand-in's HTTP server on 127.0.0.1 in a thread of its own.
#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace standin {

// Binds `http` to `port` on 127.0.0.1 (0: any free port) and starts its loop
// on `thread`. Returns the port, or -1 when it cannot be bound. Returns only
// once the loop runs, so a stop() right after is never lost.
inline int listenOnLoopback(httplib::Server& http, int port, std::thread& thread) {
    const int bound = port == 0 ? http.bind_to_any_port("127.0.0.1")
                                : (http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) return -1;
    thread = std::thread([&http] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

}  // namespace standin
