// A local stand-in for the vehicle lookup service, for development and tests.
//
// It answers the lookup's one form POST the way the app expects of the real
// service: it unscrambles "cookie" and "auth", checks the account and
// password it was started with, and answers a tagged record for the numbers
// of its small table of made-up vehicles, "REJECT" (a body without a status:
// no record) for any other well-formed number, and <status>REJECT</status>
// for a request it cannot read. Wrong credentials get HTTP 401.
//
// It listens on 127.0.0.1 only and is never the app's default service.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace standin {

inline constexpr const char* kPath = "/countryswebservices_0306/authorization-info-new";

struct Vehicle {
    std::string regn_dt, owner_name, vh_class, fuel_type, maker, rto, chasi_no, engine_no, insUpto;
};

// The made-up vehicles the stand-in knows, by registration number.
const std::map<std::string, Vehicle>& sampleVehicles();
// The tagged record of a vehicle, tags in the service's own order.
std::string recordFor(const Vehicle& v);

// Undoes the app's field scramble: every second character, then Base64.
std::optional<std::string> unscramble(const std::string& text);
// "reg1:AP09AB~reg2:1234" -> "AP09AB1234".
std::optional<std::string> numberFromCookie(const std::string& plain);

struct Received {
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> fields;  // decoded, in order
};

class Server {
  public:
    Server(std::string account, std::string password);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts listening on 127.0.0.1 (port 0: any free one); the port, or -1.
    int start(int port = 0);
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Every request received so far.
    std::vector<Received> received() const;
    // Answers this number with a fixed status and body from now on.
    void answerWith(const std::string& number, int httpStatus, std::string body);
    // Holds every answer back this many milliseconds.
    void setDelayMs(int ms) { delayMs_ = ms; }

  private:
    std::string account_, password_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = -1;
    int delayMs_ = 0;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    std::map<std::string, std::pair<int, std::string>> overrides_;
};

}  // namespace standin
