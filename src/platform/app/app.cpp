#include "platform/app/app.h"

#include "platform/core/log.h"

#include <cctype>

namespace ll {

App::App(std::unique_ptr<UrlOpener> opener, std::string platform, std::string packageId,
         std::string productName, std::string systemLocale)
    : opener_(std::move(opener)),
      platform_(std::move(platform)),
      packageId_(std::move(packageId)),
      productName_(std::move(productName)),
      systemLocale_(std::move(systemLocale)) {}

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
    opener_->open(url);
    return true;
}

}  // namespace ll
