#include "platform/app/app.h"

#include "platform/core/log.h"
#include "platform/core/text.h"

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

AddressVerdict App::checkOpenable(const std::string& url) {
    if (!allowedScheme(url)) return {false, "it is not an http, https or mailto address"};
    if (std::tolower(static_cast<unsigned char>(url[0])) == 'm') return checkMailto(url);
    return checkLink(url);
}

bool App::openUrl(const std::string& url) {
    if (auto verdict = checkOpenable(url); !verdict) {
        // Once per address: a screen may offer the same refused link again.
        if (refused_.insert(url).second)
            logWarning("Not opening an address (" + escapeForMessage(url, 200) + "): " +
                       verdict.why);
        return false;
    }
    opened_.push_back(url);
    opener_->open(url);
    return true;
}

}  // namespace ll
