// libcurl's URL interface answered by the browser's own URL parser, so the
// address checks of service_address.cpp judge, in the web player, the host
// that the browser's fetch really goes to. Only what those checks ask for
// is here: a whole URL set, and its parts read back.
#include <curl/curl.h>
#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <string>

// The parts as JSON ({"scheme":..., "host":...}), or empty when the browser
// cannot read the text as an absolute address. Returned with malloc.
EM_JS(char*, ll_parse_url, (const char* text), {
    try {
        const u = new URL(UTF8ToString(text));
        const parts = {
            scheme: u.protocol.replace(/:$/, ""),
            host: u.hostname,
            user: u.username,
            password: u.password,
            query: u.search.length > 1 ? u.search.substring(1) : null,
            fragment: u.hash.length > 1 ? u.hash.substring(1) : null
        };
        return stringToNewUTF8(JSON.stringify(parts));
    } catch (e) {
        return 0;
    }
});

struct Curl_URL {
    nlohmann::json parts;
};

extern "C" {

CURLU* curl_url(void) {
    return new Curl_URL;
}

void curl_url_cleanup(CURLU* u) {
    delete u;
}

void curl_free(void* p) {
    std::free(p);
}

CURLUcode curl_url_set(CURLU* u, CURLUPart what, const char* text, unsigned int) {
    if (!u || what != CURLUPART_URL || !text) return CURLUE_BAD_PARTPOINTER;
    char* parsed = ll_parse_url(text);
    if (!parsed) return CURLUE_MALFORMED_INPUT;
    u->parts = nlohmann::json::parse(parsed, nullptr, false);
    std::free(parsed);
    return u->parts.is_object() ? CURLUE_OK : CURLUE_MALFORMED_INPUT;
}

CURLUcode curl_url_get(CURLU* u, CURLUPart what, char** out, unsigned int) {
    if (!u || !out) return CURLUE_BAD_PARTPOINTER;
    *out = nullptr;
    const char* key = nullptr;
    CURLUcode missing = CURLUE_UNKNOWN_PART;
    switch (what) {
        case CURLUPART_SCHEME: key = "scheme"; missing = CURLUE_NO_SCHEME; break;
        case CURLUPART_HOST: key = "host"; missing = CURLUE_NO_HOST; break;
        case CURLUPART_USER: key = "user"; missing = CURLUE_NO_USER; break;
        case CURLUPART_PASSWORD: key = "password"; missing = CURLUE_NO_PASSWORD; break;
        case CURLUPART_QUERY: key = "query"; missing = CURLUE_NO_QUERY; break;
        case CURLUPART_FRAGMENT: key = "fragment"; missing = CURLUE_NO_FRAGMENT; break;
        // The browser reads neither login options nor zone ids: an address
        // with a zone id does not parse at all.
        case CURLUPART_OPTIONS: return CURLUE_NO_OPTIONS;
        case CURLUPART_ZONEID: return CURLUE_NO_ZONEID;
        default: return CURLUE_UNKNOWN_PART;
    }
    auto it = u->parts.find(key);
    if (it == u->parts.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return missing;
    const std::string& v = it->get_ref<const std::string&>();
    *out = static_cast<char*>(std::malloc(v.size() + 1));
    std::memcpy(*out, v.c_str(), v.size() + 1);
    return CURLUE_OK;
}

}  // extern "C"
