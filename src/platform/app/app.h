// Application services: opening an address outside the app, quitting, the
// platform kind the app runs on, and its identity. Only http, https and
// mailto addresses are opened; the system handler gets the address as one
// argument, never through a shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ll {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual bool open(const std::string& url) = 0;
};

// Records, opens nothing.
class HeadlessUrlOpener : public UrlOpener {
  public:
    bool open(const std::string&) override { return true; }
};

// Hands the address to xdg-open.
class SystemUrlOpener : public UrlOpener {
  public:
    bool open(const std::string& url) override;
};

class App {
  public:
    App(std::unique_ptr<UrlOpener> opener, std::string platform, std::string packageId,
        std::string productName);

    // False (and a log line) for an address of another scheme.
    bool openUrl(const std::string& url);
    const std::vector<std::string>& openedUrls() const { return opened_; }

    void quit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    // "desktop", "android" or "ios".
    const std::string& platform() const { return platform_; }
    bool isMobile() const { return platform_ == "android" || platform_ == "ios"; }
    const std::string& packageId() const { return packageId_; }
    const std::string& productName() const { return productName_; }
    bool internetReachable() const { return internet_; }
    void setInternetReachable(bool on) { internet_ = on; }

    static bool allowedScheme(const std::string& url);

  private:
    std::unique_ptr<UrlOpener> opener_;
    std::string platform_, packageId_, productName_;
    std::vector<std::string> opened_;
    bool quit_ = false;
    bool internet_ = true;
};

App& app();

}  // namespace ll
