// The libcurl functions the program calls, each opening libcurl at its
// first call (see platform/core/on_demand.h for why it is not linked).
#define CURL_DISABLE_TYPECHECK  // the checking macros would rename the definitions below
#include "platform/core/on_demand.h"

#include <curl/curl.h>

#include <cstdarg>

namespace {

ll::OnDemandLibrary& curl() {
    static ll::OnDemandLibrary lib("libcurl.so.4");
    return lib;
}

}  // namespace

// A forwarder: the real function, or `fallback` when libcurl cannot be opened.
#define LL_CURL(ret, name, fallback, params, args)             \
    ret name params {                                          \
        static auto* real = curl().get<decltype(name)>(#name); \
        return real ? real args : fallback;                    \
    }
#define LL_CURL_VOID(name, params, args)                       \
    void name params {                                         \
        static auto* real = curl().get<decltype(name)>(#name); \
        if (real) real args;                                   \
    }

extern "C" {

LL_CURL(CURLcode, curl_global_init, CURLE_FAILED_INIT, (long flags), (flags))
LL_CURL(CURL*, curl_easy_init, nullptr, (void), ())
LL_CURL_VOID(curl_easy_cleanup, (CURL * h), (h))
LL_CURL(const char*, curl_easy_strerror, "libcurl is missing", (CURLcode c), (c))
LL_CURL(struct curl_slist*, curl_slist_append, nullptr, (struct curl_slist * l, const char* s),
        (l, s))
LL_CURL_VOID(curl_slist_free_all, (struct curl_slist * l), (l))
LL_CURL_VOID(curl_free, (void* p), (p))
LL_CURL(CURLM*, curl_multi_init, nullptr, (void), ())
LL_CURL(CURLMcode, curl_multi_cleanup, CURLM_INTERNAL_ERROR, (CURLM * m), (m))
LL_CURL(CURLMcode, curl_multi_add_handle, CURLM_INTERNAL_ERROR, (CURLM * m, CURL* h), (m, h))
LL_CURL(CURLMcode, curl_multi_remove_handle, CURLM_INTERNAL_ERROR, (CURLM * m, CURL* h), (m, h))
LL_CURL(CURLMcode, curl_multi_perform, CURLM_INTERNAL_ERROR, (CURLM * m, int* running),
        (m, running))
LL_CURL(CURLMcode, curl_multi_poll, CURLM_INTERNAL_ERROR,
        (CURLM * m, struct curl_waitfd fds[], unsigned int n, int ms, int* ret),
        (m, fds, n, ms, ret))
LL_CURL(CURLMcode, curl_multi_wakeup, CURLM_INTERNAL_ERROR, (CURLM * m), (m))
LL_CURL(CURLMsg*, curl_multi_info_read, nullptr, (CURLM * m, int* left), (m, left))
LL_CURL(CURLU*, curl_url, nullptr, (void), ())
LL_CURL_VOID(curl_url_cleanup, (CURLU * u), (u))
LL_CURL(CURLUcode, curl_url_get, CURLUE_OUT_OF_MEMORY,
        (CURLU * u, CURLUPart what, char** part, unsigned int flags), (u, what, part, flags))
LL_CURL(CURLUcode, curl_url_set, CURLUE_OUT_OF_MEMORY,
        (CURLU * u, CURLUPart what, const char* part, unsigned int flags), (u, what, part, flags))

// The variadic two pass their one argument on as the type its option says.
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
    static auto* real = curl().get<CURLcode(CURL*, CURLoption, ...)>("curl_easy_setopt");
    if (!real) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode r;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        r = real(h, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        r = real(h, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        r = real(h, option, va_arg(ap, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        r = real(h, option, va_arg(ap, curl_off_t));
    else
        r = real(h, option, va_arg(ap, void*));
    va_end(ap);
    return r;
}

CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
    static auto* real = curl().get<CURLcode(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
    if (!real) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    CURLcode r = real(h, info, va_arg(ap, void*));  // every kind answers through a pointer
    va_end(ap);
    return r;
}

}  // extern "C"
