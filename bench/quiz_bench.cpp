// The question bank: parsing the built-in bank into the quiz's tables, the
// quiz screen's whole creation-time read (file, picture table, tables), and
// drawing one question onto the screen, and the choice of it alone.
#include "platform/app/engine.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "players/common/player.h"
#include "quiz/BankFile.h"
#include "quiz/Questions.h"
#include "quiz/StudyIndex.h"
#include "registry/AppScripts.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

std::string quizBenchDir() {
    return (std::filesystem::temp_directory_path() / "learner-lane-bench-quiz").string();
}

// The quiz screen, opened straight after the splash installed the bank.
std::unique_ptr<ll::Engine> quizEngine() {
    std::filesystem::create_directories(quizBenchDir());
    ll::EngineOptions o;
    o.dataDir = quizBenchDir();
    o.prefsFile = ":memory:";
    auto engine = ll::makeEngine(std::move(o));
    engine->frame(ll::kHeadlessFrameTime);
    engine->scenes().load("DriveTest");
    engine->frame(ll::kHeadlessFrameTime);
    return engine;
}

Questions* questionsOf(ll::Engine& engine) {
    ll::Object* o = engine.scenes().findPath("Questions");
    return o ? o->getComponent<Questions>() : nullptr;
}

void BM_ParseBuiltInBank(benchmark::State& state) {
    registerAppScripts();
    auto text = quiz::readJsonAsset(LL_DEFAULT_ASSET_DIR, "quiz/bank");
    if (!text) {
        state.SkipWithError("no built-in bank");
        return;
    }
    quiz::BankTables t;
    for (auto _ : state) {
        quiz::readBank(*text, "bank", t, nullptr);
        benchmark::DoNotOptimize(t.numbers.data());
    }
    state.counters["entries"] = static_cast<double>(t.NoLevels);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text->size()));
}
BENCHMARK(BM_ParseBuiltInBank)->Unit(benchmark::kMicrosecond);

// What the quiz screen does when it is created: read DATA.json and build the
// picture table from the built-in bank.
void BM_QuizReadsBank(benchmark::State& state) {
    auto engine = quizEngine();
    Questions* q = questionsOf(*engine);
    if (!q) {
        state.SkipWithError("the quiz screen did not open");
        return;
    }
    for (auto _ : state) {
        q->Image.clear();
        q->ReadBank();
        benchmark::DoNotOptimize(q->numbers.data());
    }
    ll::log().clear();
}
BENCHMARK(BM_QuizReadsBank)->Unit(benchmark::kMicrosecond);

// One draw: pick an entry, fill the question, the options and the picture.
void BM_DrawQuestion(benchmark::State& state) {
    auto engine = quizEngine();
    Questions* q = questionsOf(*engine);
    if (!q) {
        state.SkipWithError("the quiz screen did not open");
        return;
    }
    ll::random().seed(1);
    const auto full = q->numbers;
    for (auto _ : state) {
        if (q->numbers.empty()) {
            state.PauseTiming();
            q->numbers = full;
            q->QGiven.clear();
            state.ResumeTiming();
        }
        q->SetQuestion();
    }
    ll::log().clear();
}
BENCHMARK(BM_DrawQuestion)->Unit(benchmark::kNanosecond);

// Only the choice of the next entry of a 20-question round, 19 drawn: the
// whole built-in bank looked through for entries kept apart from them.
void BM_DrawIndexInRound(benchmark::State& state) {
    registerAppScripts();
    auto text = quiz::readJsonAsset(LL_DEFAULT_ASSET_DIR, "quiz/bank");
    quiz::BankTables t;
    if (!text || !quiz::readBank(*text, "bank", t, nullptr)) {
        state.SkipWithError("the bank did not parse");
        return;
    }
    const quiz::DrawKeys keys = quiz::drawKeys(t);
    std::vector<std::int32_t> pool, drawn;
    for (std::size_t i = 0; i < t.apart.size(); ++i)
        (i % 34 == 0 && drawn.size() < 19 ? drawn : pool).push_back(static_cast<std::int32_t>(i));
    ll::random().seed(1);
    for (auto _ : state) benchmark::DoNotOptimize(quiz::drawIndex(pool, drawn, keys));
    state.counters["pool"] = static_cast<double>(pool.size());
}
BENCHMARK(BM_DrawIndexInRound)->Unit(benchmark::kNanosecond);

}  // namespace

// The study mode's search over the whole bank in both languages, as one
// typed letter asks it: must stay far inside a frame.
void BM_StudySearch(benchmark::State& state) {
    const std::string dir = LL_DEFAULT_ASSET_DIR;
    quiz::BankTables en, hi;
    quiz::readBank(*quiz::readJsonAsset(dir, "quiz/bank"), "bank", en, nullptr);
    quiz::readBank(*quiz::readJsonAsset(dir, "quiz/bank.hi"), "bank.hi", hi, nullptr);
    quiz::StudyIndex index(en, hi);
    const char* queries[] = {"helmet", "हेलमेट", "zebra crossing", "no such word at all"};
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        auto hits = index.search(queries[i++ % 4], [](std::int32_t) { return true; });
        found += hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["entries"] = static_cast<double>(en.numbers.size());
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_StudySearch)->Unit(benchmark::kMicrosecond);
