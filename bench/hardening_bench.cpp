// Outside input at its worst: what the bounds keep linear and quick.
#include "platform/core/json.h"
#include "platform/ui/markup.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// 980 KB of colour tags that never close.
void BM_MarkupUnclosedTags(benchmark::State& state) {
    std::string text;
    while (text.size() < 980 * 1024) text += "<color=#FCA311FF>";
    for (auto _ : state) benchmark::DoNotOptimize(ll::parseMarkup(text, ll::Color::white()));
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkupUnclosedTags)->Unit(benchmark::kMillisecond);

// A 3.9 MB recent-numbers file read whole.
void BM_ParseLargeRecentList(benchmark::State& state) {
    std::string text = R"({"vehInfoData":[)";
    for (int i = 0; text.size() < 3900 * 1024; ++i)
        text += "\"MH12DE" + std::to_string(1000 + i % 9000) + "\",";
    text += "\"KA01A1\"]}";
    for (auto _ : state) benchmark::DoNotOptimize(ll::parseJson(text, nullptr, false));
}
BENCHMARK(BM_ParseLargeRecentList)->Unit(benchmark::kMillisecond);

// The depth check turns 200 000 levels away before the reader starts.
void BM_RefuseDeepNesting(benchmark::State& state) {
    std::string text(200000, '[');
    for (auto _ : state) benchmark::DoNotOptimize(ll::parseJson(text));
}
BENCHMARK(BM_RefuseDeepNesting)->Unit(benchmark::kMicrosecond);

}  // namespace
