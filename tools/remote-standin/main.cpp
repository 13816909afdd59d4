// remote-standin: serves the local stand-in of the hosted database and its
// sign-in services on 127.0.0.1 until interrupted. See README.md.
#include "remote_standin.h"

#include "platform/core/files.h"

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
    int port = 8091;
    int keepAliveMs = 30000;
    std::string key, treeFile;
    if (const char* k = std::getenv("REMOTE_STANDIN_API_KEY")) key = k;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        auto next = [&]() -> std::string { return k + 1 < argc ? argv[++k] : ""; };
        if (a == "--port")
            port = std::atoi(next().c_str());
        else if (a == "--api-key")
            key = next();
        else if (a == "--tree")
            treeFile = next();
        else if (a == "--keep-alive-ms")
            keepAliveMs = std::atoi(next().c_str());
        else {
            std::cerr << "usage: remote-standin [--port N] --api-key KEY [--tree FILE.json] "
                         "[--keep-alive-ms N]\n"
                         "  (or REMOTE_STANDIN_API_KEY)\n";
            return 2;
        }
    }
    if (key.empty()) {
        std::cerr << "remote-standin: give the key the app will send (--api-key)\n";
        return 2;
    }
    ll::Json tree = standin::sampleTree();
    if (!treeFile.empty()) {
        auto text = ll::readFile(treeFile, 16u << 20);
        std::string err;
        auto parsed = text ? ll::parseJson(*text, &err) : std::nullopt;
        if (!parsed) {
            std::cerr << "remote-standin: cannot read " << treeFile
                      << (err.empty() ? "" : ": " + err) << "\n";
            return 2;
        }
        tree = *parsed;
    }
    standin::RemoteServer server(key, tree);
    server.setKeepAliveMs(keepAliveMs);
    if (server.start(port) < 0) {
        std::cerr << "remote-standin: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "database stand-in listening on " << server.baseUrl() << "\ncontrol: POST "
              << server.baseUrl()
              << "/_standin/set?path=P (JSON body), patch, delete, drop, revoke, ...; GET "
              << server.baseUrl() << "/_standin/state" << std::endl;
    while (!gStop) pause();
    server.stop();
    return 0;
}
