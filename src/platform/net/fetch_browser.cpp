#include "platform/net/fetch_browser.h"

#include "platform/core/json.h"

#include <emscripten.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace ll {

namespace {

struct Pending {
    std::function<void(BrowserFetchAnswer)> done;
    std::function<void(std::string_view)> onPiece;
};

std::map<int, Pending>& pending() {
    static std::map<int, Pending> p;
    return p;
}

// Runs one transfer; the answer comes back through ll_fetch_finished, the
// pieces of a stream through ll_fetch_piece. Kinds: 0 answered, 1
// unreachable, 2 timed out, 3 over the cap, 4 a redirect not followed.
EM_JS(void, ll_fetch_start, (int id, const char* specText), {
    const spec = JSON.parse(UTF8ToString(specText));
    const table = Module.llFetches || (Module.llFetches = new Map());
    const control = new AbortController();
    const entry = { control: control, timers: [], finished: false, timedOut: false };
    table.set(id, entry);
    const clearTimers = () => { entry.timers.forEach(clearTimeout); entry.timers = []; };
    const arm = (seconds) => {
        if (seconds > 0) {
            const t = setTimeout(() => { entry.timedOut = true; control.abort(); }, seconds * 1000);
            entry.timers.push(t);
            return t;
        }
        return 0;
    };
    const toHeap = (bytes) => {
        const p = _malloc(bytes.length + 1);
        HEAPU8.set(bytes, p);
        return p;
    };
    const finish = (kind, status, type, bytes, detail) => {
        if (entry.finished || !table.has(id)) return;
        entry.finished = true;
        clearTimers();
        table.delete(id);
        const body = bytes || new Uint8Array(0);
        const pBody = toHeap(body);
        const pType = stringToNewUTF8(type || "");
        const pDetail = stringToNewUTF8(detail || "");
        _ll_fetch_finished(id, kind, status, pType, pBody, body.length, pDetail);
        _free(pBody);
        _free(pType);
        _free(pDetail);
    };
    arm(spec.timeout);
    const answerTimer = arm(spec.answerTimeout);
    (async () => {
        let r;
        try {
            const init = { method: spec.method, headers: spec.headers, signal: control.signal,
                           redirect: spec.follow ? "follow" : "manual", credentials: "omit",
                           cache: "no-store" };
            // A probe only asks whether the host answers: an opaque answer,
            // which the browser gives only for a request that follows redirects.
            if (spec.probe) { init.mode = "no-cors"; init.redirect = "follow"; }
            if (spec.method !== "GET" && spec.method !== "HEAD") init.body = spec.body;
            r = await fetch(spec.url, init);
        } catch (e) {
            finish(entry.timedOut ? 2 : 1, 0, "", null, String(e));
            return;
        }
        clearTimeout(answerTimer);
        if (spec.probe) { finish(0, r.status, "", null, ""); return; }
        if (r.type === "opaqueredirect") { finish(4, 0, "", null, ""); return; }
        const type = r.headers.get("content-type") || "";
        const chunks = [];
        let total = 0;
        // Only an event stream is handed on in pieces; a refusal is read whole.
        const streaming = spec.stream && r.status === 200 &&
                          type.toLowerCase().indexOf("text/event-stream") >= 0;
        try {
            if (r.body) {
                const reader = r.body.getReader();
                for (;;) {
                    const { value, done } = await reader.read();
                    if (done) break;
                    if (!table.has(id)) { reader.cancel(); return; }
                    if (streaming) {
                        const p = toHeap(value);
                        _ll_fetch_piece(id, p, value.length);
                        _free(p);
                        continue;
                    }
                    total += value.length;
                    if (total > spec.cap) { control.abort(); finish(3, r.status, type, null, ""); return; }
                    chunks.push(value);
                }
            }
        } catch (e) {
            finish(entry.timedOut ? 2 : 1, r.status, type, null, String(e));
            return;
        }
        const all = new Uint8Array(total);
        let at = 0;
        for (const c of chunks) { all.set(c, at); at += c.length; }
        finish(0, r.status, type, all, "");
    })();
});

EM_JS(void, ll_fetch_abort, (int id), {
    const table = Module.llFetches;
    const entry = table && table.get(id);
    if (!entry) return;
    table.delete(id);
    entry.timers.forEach(clearTimeout);
    entry.control.abort();
});

int gNextId = 1;

}  // namespace

int startBrowserFetch(const BrowserFetchRequest& request,
                      std::function<void(BrowserFetchAnswer)> done,
                      std::function<void(std::string_view)> onPiece) {
    int id = gNextId++;
    Json headers = Json::object();
    for (const auto& [k, v] : request.headers) headers[k] = v;
    Json spec = {{"method", request.method},
                 {"url", request.url},
                 {"body", request.body},
                 {"headers", headers},
                 {"timeout", request.timeoutSeconds},
                 {"answerTimeout", request.answerTimeoutSeconds},
                 {"cap", request.maxBodyBytes},
                 {"follow", request.followRedirects},
                 {"stream", request.stream},
                 {"probe", request.probeOnly}};
    pending()[id] = {std::move(done), std::move(onPiece)};
    ll_fetch_start(id, spec.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    return id;
}

void cancelBrowserFetch(int id) {
    if (pending().erase(id)) ll_fetch_abort(id);
}

}  // namespace ll

extern "C" {

EMSCRIPTEN_KEEPALIVE void ll_fetch_piece(int id, const char* data, int size) {
    auto& p = ll::pending();
    auto it = p.find(id);
    if (it == p.end() || !it->second.onPiece) return;
    // The handler may cancel this very transfer: it runs on a copy.
    auto onPiece = it->second.onPiece;
    onPiece(std::string_view(data, static_cast<std::size_t>(size)));
}

EMSCRIPTEN_KEEPALIVE void ll_fetch_finished(int id, int kind, int status, const char* type,
                                            const char* body, int size, const char* detail) {
    auto& p = ll::pending();
    auto it = p.find(id);
    if (it == p.end()) return;
    auto done = std::move(it->second.done);
    p.erase(it);
    ll::BrowserFetchAnswer a;
    a.kind = static_cast<ll::BrowserFetchAnswer::Kind>(kind);
    a.status = status;
    a.contentType = type;
    a.body.assign(body, static_cast<std::size_t>(size));
    a.detail = detail;
    if (done) done(std::move(a));
}

}  // extern "C"
