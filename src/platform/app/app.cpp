#include "platform/app/app.h"

#include "platform/core/log.h"

#include <spawn.h>
#include <sys/wait.h>
#include <cctype>

extern char** environ;

namespace ll {

App::App(std::unique_ptr<UrlOpener> opener, std::string platform, std::string packageId,
         std::string productName)
    : opener_(std::move(opener)),
      platform_(std::move(platform)),
      packageId_(std::move(packageId)),
      productName_(std::move(productName)) {}

bool App::allowedScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i)
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    if (scheme == "mailto") return colon + 1 < url.size();
    if (scheme == "http" || scheme == "https")
        return url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
    return false;
}

bool App::openUrl(const std::string& url) {
    if (!allowedScheme(url)) {
        logWarning("Not opening an address that is not http, https or mailto");
        return false;
    }
    opened_.push_back(url);
    if (!opener_->open(url)) {
        logInfo("No application handled the opened address");
        return false;
    }
    return true;
}

bool SystemUrlOpener::open(const std::string& url) {
    pid_t pid = 0;
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands over to the desktop and returns quickly; do not leave a zombie.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace ll
