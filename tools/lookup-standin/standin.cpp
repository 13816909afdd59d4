#include "standin.h"

#include "platform/core/base64.h"

#include "loopback_server.h"

#include <httplib.h>

#include <chrono>

namespace standin {

const std::map<std::string, Vehicle>& sampleVehicles() {
    static const std::map<std::string, Vehicle> table = {
        {"AP09AB1234",
         {"14-Mar-2019", "Meera Kulkarni", "Motor Car (LMV)", "PETROL", "Sample Motors India",
          "Hyderabad Central RTA", "MA3SAMPLE0CH12345", "K12SAMPLE9876", "13-Mar-2027"}},
        {"KA01A1",
         {"02-Jan-2011", "Ravi Shankar Iyer", "Motor Cycle (2WN)", "PETROL", "Example Two Wheelers",
          "Bengaluru Central RTO", "ME4EXAMPLE0CH0001", "JC41EXAMPLE0001", "01-Jan-2026"}},
        {"MH12DE1433",
         {"30-Sep-2021", "Farah Siddiqui", "Goods Carrier (LGV)", "DIESEL",
          "Demo Commercial Vehicles", "Pune RTO", "MB1DEMO00CH014330", "D4DEMO1433E",
          "29-Sep-2026"}},
        // Owners' names as state records often hold them, in Devanagari and Kannada.
        {"UP32CD5678",
         {"05-Jul-2022", "सुनीता वर्मा", "Motor Car (LMV)", "PETROL/CNG", "Sample Motors India",
          "Lucknow RTO", "MA3SAMPLE0CH56780", "K12SAMPLE5678", "04-Jul-2026"}},
        {"KA05MN2468",
         {"18-Nov-2020", "ರಮೇಶ್ ಗೌಡ", "Motor Cycle (2WN)", "PETROL", "Example Two Wheelers",
          "Bengaluru South RTO", "ME4EXAMPLE0CH2468", "JC41EXAMPLE2468", "17-Nov-2025"}},
    };
    return table;
}

std::string recordFor(const Vehicle& v) {
    // The service's order differs from the app's rows on purpose: the app
    // reads values by tag.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VehicleDetails>"
           "<status>SUCCESS</status>"
           "<regn_dt>" +
           v.regn_dt +
           "</regn_dt>"
           "<owner_name>" +
           v.owner_name +
           "</owner_name>"
           "<vh_class>" +
           v.vh_class +
           "</vh_class>"
           "<fuel_type>" +
           v.fuel_type +
           "</fuel_type>"
           "<maker>" +
           v.maker +
           "</maker>"
           "<rto>" +
           v.rto +
           "</rto>"
           "<chasi_no>" +
           v.chasi_no +
           "</chasi_no>"
           "<engine_no>" +
           v.engine_no +
           "</engine_no>"
           "<insUpto>" +
           v.insUpto +
           "</insUpto>"
           "</VehicleDetails>";
}

std::optional<std::string> unscramble(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string b;
    for (std::size_t k = 0; k < text.size(); k += 2) {
        char filler = text[k + 1];
        if (filler < 'A' || filler > 'Z') return std::nullopt;
        b += text[k];
    }
    return ll::base64Decode(b);
}

std::optional<std::string> numberFromCookie(const std::string& plain) {
    const std::string a = "reg1:", b = "~reg2:";
    if (plain.rfind(a, 0) != 0) return std::nullopt;
    auto mid = plain.find(b);
    if (mid == std::string::npos) return std::nullopt;
    return plain.substr(a.size(), mid - a.size()) + plain.substr(mid + b.size());
}

namespace {

std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k] == '%' && k + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[k + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[k + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else if (s[k] == '+') {
            out += ' ';
        } else {
            out += s[k];
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parseForm(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start <= body.size() && !body.empty()) {
        auto end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        auto eq = pair.find('=');
        if (eq == std::string::npos)
            out.emplace_back(percentDecode(pair), "");
        else
            out.emplace_back(percentDecode(pair.substr(0, eq)), percentDecode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return out;
}

// "auth": two random capitals, S(account), "~", S(password), "+", one capital.
std::optional<std::pair<std::string, std::string>> readAuth(const std::string& auth) {
    if (auth.size() < 5 || auth[auth.size() - 2] != '+') return std::nullopt;
    std::string inner = auth.substr(2, auth.size() - 4);
    auto tilde = inner.find('~');
    if (tilde == std::string::npos) return std::nullopt;
    auto account = unscramble(inner.substr(0, tilde));
    auto password = unscramble(inner.substr(tilde + 1));
    if (!account || !password) return std::nullopt;
    return std::make_pair(*account, *password);
}

}  // namespace

Server::Server(std::string account, std::string password)
    : account_(std::move(account)),
      password_(std::move(password)),
      http_(std::make_unique<httplib::Server>()) {
    // One request per connection, so that stopping never waits on an idle one.
    http_->set_keep_alive_max_count(1);
    // Any page may read its answers, as the web player must (CORS); a
    // preflight, which a plain form POST does not need, is answered too.
    http_->set_post_routing_handler([](const httplib::Request&, httplib::Response& rs) {
        rs.set_header("Access-Control-Allow-Origin", "*");
    });
    http_->Options(kPath, [](const httplib::Request&, httplib::Response& rs) {
        rs.set_header("Access-Control-Allow-Methods", "POST");
        rs.set_header("Access-Control-Allow-Headers", "Content-Type");
        rs.status = 204;
    });
    http_->Post(kPath, [this](const httplib::Request& rq, httplib::Response& rs) {
        Received got{rq.get_header_value("Content-Type"), rq.body, parseForm(rq.body)};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(got);
        }
        if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        auto field = [&](const std::string& name) -> std::optional<std::string> {
            for (auto& [k, v] : got.fields)
                if (k == name) return v;
            return std::nullopt;
        };
        auto cookie = field("cookie");
        auto auth = field("auth");
        auto creds = auth ? readAuth(*auth) : std::nullopt;
        if (!creds || creds->first != account_ || creds->second != password_) {
            rs.status = 401;
            rs.set_content("unauthorised", "text/plain");
            return;
        }
        auto plain = cookie ? unscramble(*cookie) : std::nullopt;
        auto number = plain ? numberFromCookie(*plain) : std::nullopt;
        if (!number) {
            rs.set_content("<VehicleDetails><status>REJECT</status></VehicleDetails>", "text/xml");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (auto it = overrides_.find(*number); it != overrides_.end()) {
                rs.status = it->second.first;
                rs.set_content(it->second.second, "text/xml");
                return;
            }
        }
        auto& table = sampleVehicles();
        if (auto it = table.find(*number); it != table.end()) {
            rs.set_content(recordFor(it->second), "text/xml");
        } else {
            rs.set_content("REJECT", "text/plain");
        }
    });
}

Server::~Server() {
    stop();
}

int Server::start(int port) {
    port_ = standin::listenOnLoopback(*http_, port, thread_);
    return port_;
}

void Server::stop() {
    if (thread_.joinable()) {
        http_->stop();
        thread_.join();
    }
}

std::vector<Received> Server::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void Server::answerWith(const std::string& number, int httpStatus, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_[number] = {httpStatus, std::move(body)};
}

}  // namespace standin
