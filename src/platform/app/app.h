// Application services: opening an address outside the app, quitting, the
// platform kind the app runs on, and its identity. Only http, https and
// mailto addresses are opened; the system handler gets the address as one
// argument, never through a shell, and is never waited for: a handler that
// runs the browser in the foreground must not freeze the app.
#pragma once

#include "platform/core/address_rules.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ll {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // Hands the address over without waiting for what handles it; false
    // (and a log line) when it could not be handed over at all.
    virtual bool open(const std::string& url) = 0;
    // Collects what earlier opens left behind; called once per frame.
    virtual void poll() {}
};

// Records, opens nothing.
class HeadlessUrlOpener : public UrlOpener {
  public:
    bool open(const std::string&) override { return true; }
};

// Starts xdg-open (or `program`) with the address as its one argument and
// lets it run on its own; poll() reaps the handlers that have ended and logs
// those that failed, so none is left as a zombie.
class SystemUrlOpener : public UrlOpener {
  public:
    explicit SystemUrlOpener(std::string program = "xdg-open");
    ~SystemUrlOpener() override;
    bool open(const std::string& url) override;
    void poll() override;
    // Handlers started and not yet reaped.
    std::size_t running() const { return children_.size(); }

  private:
    std::string program_;
    std::vector<int> children_;  // process ids
};

class App {
  public:
    App(std::unique_ptr<UrlOpener> opener, std::string platform, std::string packageId,
        std::string productName, std::string systemLocale = {});

    // False (and a log line) for an address of another scheme: nothing was
    // opened. True once the address went to the system's handler; a handler
    // that fails is logged, as no app handling the address would be.
    bool openUrl(const std::string& url);
    // Once per frame: reaps handlers that have ended.
    void poll() { opener_->poll(); }
    const std::vector<std::string>& openedUrls() const { return opened_; }

    void quit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    // "desktop", "android" or "ios".
    const std::string& platform() const { return platform_; }
    bool isMobile() const { return platform_ == "android" || platform_ == "ios"; }
    const std::string& packageId() const { return packageId_; }
    const std::string& productName() const { return productName_; }
    // The system's locale as the environment names it ("hi_IN.UTF-8"); empty when unknown.
    const std::string& systemLocale() const { return systemLocale_; }
    bool internetReachable() const { return internet_; }
    void setInternetReachable(bool on) { internet_ = on; }

    static bool allowedScheme(const std::string& url);
    // The rules every address opened outside the app follows, whatever its
    // source (settings, the remote database, a script): a link
    // (core/address_rules.h) or a mailto: address of one recipient.
    static AddressVerdict checkOpenable(const std::string& url);

  private:
    std::unique_ptr<UrlOpener> opener_;
    std::string platform_, packageId_, productName_, systemLocale_;
    std::vector<std::string> opened_;
    std::set<std::string> refused_;  // logged once each
    bool quit_ = false;
    bool internet_ = true;
};

App& app();

}  // namespace ll
