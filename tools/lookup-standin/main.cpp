// lookup-standin: serves the local stand-in of the vehicle lookup service on
// 127.0.0.1 until interrupted. See README.md.
#include "standin.h"

#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    int port = 8089;
    std::string account, password;
    if (const char* a = std::getenv("LOOKUP_STANDIN_ACCOUNT")) account = a;
    if (const char* p = std::getenv("LOOKUP_STANDIN_PASSWORD")) password = p;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        auto next = [&]() -> std::string { return k + 1 < argc ? argv[++k] : ""; };
        if (a == "--port")
            port = std::atoi(next().c_str());
        else if (a == "--account")
            account = next();
        else if (a == "--password")
            password = next();
        else {
            std::cerr << "usage: lookup-standin [--port N] --account NAME --password WORD\n"
                         "  (or LOOKUP_STANDIN_ACCOUNT / LOOKUP_STANDIN_PASSWORD)\n";
            return 2;
        }
    }
    if (account.empty() || password.empty()) {
        std::cerr << "lookup-standin: give the account and password the app will send (--account, "
                     "--password)\n";
        return 2;
    }
    standin::Server server(account, password);
    if (server.start(port) < 0) {
        std::cerr << "lookup-standin: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "lookup stand-in listening on " << server.baseUrl() << "\nknown numbers:";
    for (auto& [number, v] : standin::sampleVehicles()) std::cout << " " << number;
    std::cout << "\nany other number answers REJECT (no record)" << std::endl;
    while (!gStop) pause();
    server.stop();
    return 0;
}
