// libcrypto is opened at the first digest, not linked: it is needed only to
// recognise an old bank file, and linked its relocations and start-up code
// kept about 1.4 MB of its pages resident in every run.
#include "platform/core/digest.h"

#include "platform/core/on_demand.h"

#include <openssl/evp.h>

namespace ll {

namespace {

OnDemandLibrary& crypto() {
    static OnDemandLibrary lib("libcrypto.so.3");
    return lib;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    static auto* digest = crypto().get<decltype(EVP_Digest)>("EVP_Digest");
    static auto* sha256 = crypto().get<decltype(EVP_sha256)>("EVP_sha256");
    if (!digest || !sha256) return {};
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!digest(bytes.data(), bytes.size(), md, &len, sha256(), nullptr)) return {};
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

}  // namespace ll
