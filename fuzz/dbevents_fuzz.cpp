// The hosted database's event stream into the local copy: any bytes, read as
// the client reads them (the event-stream reader, then each "put" or "patch"
// written into the copy and the events owed collected), end in events or in
// a refusal; nothing may crash, recurse without bound or grow past the caps.
#include "platform/net/sse.h"
#include "platform/remote/db_sync.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ll::DbSync sync(0);
    sync.subscribe(1, ll::DbSync::Kind::ChildAdded, "OurAppsInterstitial");
    sync.subscribe(2, ll::DbSync::Kind::Value, "OurAppsSlides/ourApp1Link");
    sync.subscribe(3, ll::DbSync::Kind::Value, "");
    ll::SseReader reader(256 * 1024);
    std::vector<ll::SseEvent> events;
    // Fed in two pieces, as a network delivers them.
    bool whole = reader.feed(bytes.substr(0, size / 2), events) &&
                 reader.feed(bytes.substr(size / 2), events);
    (void)whole;
    double now = 0;
    for (const ll::SseEvent& e : events) {
        if (e.type == "put" || e.type == "patch") {
            if (sync.apply("", e.type, e.data)) continue;
        } else if (e.type == "cancel") {
            sync.refuse("", "Permission denied", now);
        }
        sync.collect(now += 0.1);
        if (sync.tree().is_object() && sync.tree().size() > ll::kMaxDbChildren) __builtin_trap();
    }
    return 0;
}
