// A server of promotion pictures on 127.0.0.1 (cpp-httplib), for the tests
// of the our-app interstitial, the home banner and the promoted-app buttons.
// Programs that include it link cpp-httplib.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace lltest {

inline std::string fixtureFile(const std::string& rel) {
    std::ifstream in(std::string(LL_SOURCE_DIR) + "/tests/fixtures/" + rel, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Promotion pictures: /promo/<n>.png and /banner.png are pictures, /missing
// answers 404, /held/<name> waits until release() (or ten seconds), then
// answers with the picture.
class PromoServer {
  public:
    PromoServer() {
        http_.set_keep_alive_max_count(1);
        std::string interstitial = fixtureFile("promo/interstitial.png");
        std::string banner = fixtureFile("promo/banner.png");
        auto count = [this](const httplib::Request& req) {
            std::lock_guard lock(mutex_);
            ++hits_[req.path];
        };
        http_.Get(R"(/promo/\d+\.png)", [=](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.set_content(interstitial, "image/png");
        });
        http_.Get("/banner.png", [=](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.set_content(banner, "image/png");
        });
        http_.Get("/missing", [=](const httplib::Request& req, httplib::Response& res) {
            count(req);
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        http_.Get(R"(/held/.*)", [=, this](const httplib::Request& req, httplib::Response& res) {
            count(req);
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
            res.set_content(banner, "image/png");
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PromoServer() {
        release();
        http_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }

  private:
    httplib::Server http_;
    std::thread thread_;
    int port_ = -1;
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    std::map<std::string, int> hits_;
};

}  // namespace lltest
