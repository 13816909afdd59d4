// The lookup service's answer, read by its tags, and a number typed or read
// back through the registration-number check.
#include "lookup/API.h"
#include "platform/ui/markup.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    for (const char* tag : {"status", "owner_name", "insUpto", "maker", "regn_dt", "fuel_type",
                            "vh_class", "rto", "engine_no", "chasi_no"}) {
        if (auto v = API::tagValue(body, tag)) {
            if (v->size() > body.size()) __builtin_trap();
            // Values are shown as received, so through the text markup.
            ll::parseMarkup(*v, ll::Color::white());
        }
    }
    API::matchesPattern(body.substr(0, 64));
    return 0;
}
