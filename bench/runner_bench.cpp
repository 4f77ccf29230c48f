// The headless runner: how many seconds of play it simulates per wall second
// at 1, 3 and 10 shelves, and how close every object comes to its note at
// speeds 1.0 to 3.0.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>

#include "app/runner.h"
#include "notes/falling.h"
#include "notes/wreck.h"
#include "platform/engine.h"
#include "player/catcher.h"
#include "stage/play_observer.h"
#include "stage/stage.h"

namespace {

using namespace sc;

void BM_HeadlessPlay(benchmark::State& state) {
    RunOptions o;
    o.shelves = static_cast<int>(state.range(0));
    o.loops = 1;
    o.song = "s_lazy_sunbeam";  // the longest song: 104 s
    o.grant = true;
    o.seed = 7;
    o.practice = true;  // plays the whole song whatever the bot misses
    double game = 0.0;
    double wall = 0.0;
    double startup = 0.0;
    double cpu = 0.0;
    // The play's processor time, from its first frame to its last: on a
    // loaded machine the figure that wall time hides.
    double cpuFirst = -1.0;
    double cpuLast = 0.0;
    o.eachFrame = [&](Engine&) {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        cpuLast = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
        if (cpuFirst < 0.0) {
            cpuFirst = cpuLast;
        }
    };
    for (auto _ : state) {
        o.dataDir = "/tmp/shelfcats-bench-runner";
        std::filesystem::remove_all(o.dataDir);
        cpuFirst = -1.0;
        const auto t0 = std::chrono::steady_clock::now();
        const RunResult r = runHeadless(o);
        const auto t1 = std::chrono::steady_clock::now();
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        game += r.playGameSeconds;
        wall += r.playWallSeconds;
        cpu += cpuLast - cpuFirst;
        startup += std::chrono::duration<double>(t1 - t0).count() - r.playWallSeconds;
    }
    state.counters["x_realtime"] = game / wall;
    state.counters["x_cpu"] = game / cpu;  // game seconds per second of processor time
    state.counters["play_s"] = game / static_cast<double>(state.iterations());
    state.counters["startup_ms"] = 1000.0 * startup / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HeadlessPlay)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

// Nine loops take the speed from 1.0 to 3.0; every note object's arrival is
// measured against the song's audio position.
void reportArrivals() {
    RunOptions o;
    o.loops = 9;
    o.seed = 11;
    o.song = "s_teacup_waltz";
    o.grant = true;
    o.practice = true;
    o.dataDir = "/tmp/shelfcats-bench-arrivals";
    std::filesystem::remove_all(o.dataDir);
    const RunResult r = runHeadless(o);
    std::map<float, std::vector<double>> bySpeed;
    for (std::size_t i = 0; i < r.arrivalErrorsMs.size(); ++i) {
        bySpeed[r.arrivalSpeeds[i]].push_back(std::abs(r.arrivalErrorsMs[i]));
    }
    std::printf("\nArrival error at the catch line against the song (%s, %zu objects%s)\n", r.song.c_str(),
                r.arrivalErrorsMs.size(), r.error.empty() ? "" : ", incomplete");
    std::printf("%6s %8s %10s %10s %10s\n", "speed", "objects", "mean ms", "p99 ms", "max ms");
    for (auto& [speed, errs] : bySpeed) {
        std::sort(errs.begin(), errs.end());
        double sum = 0;
        for (double e : errs) sum += e;
        const std::size_t p99 =
            std::min(errs.size() - 1, static_cast<std::size_t>(std::ceil(errs.size() * 0.99)) - 1);
        std::printf("%6.2f %8zu %10.5f %10.5f %10.5f\n", speed, errs.size(), sum / errs.size(), errs[p99],
                    errs.back());
    }
}

// A play counted by speed: throws, catches and misses by kind, the arrival
// error of every note object, and for every missed object whether the
// catcher could have reached it from the note objects around it.
struct BySpeed : PlayObserver {
    struct Row {
        std::array<int, 5> thrown{}, caught{}, missed{};
        std::vector<double> errorsMs;
        int unreachable = 0;  // missed objects the catcher could not reach in time
    };
    std::map<float, Row> rows;
    struct NoteCrossing {
        double time;
        float x;
    };
    std::vector<NoteCrossing> notes;  // note objects crossed so far, this speed

    static std::size_t kind(const Falling& f) { return static_cast<std::size_t>(f.type); }
    void thrown(const Falling& f) override { ++rows[f.play->speed].thrown[kind(f)]; }
    void caught(const Falling& f) override { ++rows[f.play->speed].caught[kind(f)]; }
    void crossed(const Falling& f, double at, bool) override {
        if (f.type == Falling::Type::trail || !f.landedAt) return;
        notes.push_back({at, f.landedAt->x});
        const SongClock& song = SongClock::main();
        if (f.dueAt && song.playing() && song.rate() > 0.0) {
            rows[f.play->speed].errorsMs.push_back(std::abs(song.positionAt(at) - *f.dueAt) / song.rate() *
                                                   1000.0);
        }
    }
    std::vector<NoteCrossing> missedHere;  // missed objects of this loop

    void missed(const Falling& f, Vec2 where) override {
        ++rows[f.play->speed].missed[kind(f)];
        if (f.crossedAt) missedHere.push_back({*f.crossedAt, where.x});
    }
    // At the end of the loop, with every crossing known: a missed object the
    // catcher could not reach from the note object before it, or from which
    // it could not reach the note object after it, was out of reach.
    void loopPlayed(float speed) override {
        GameObject* c = GameObject::findWithTag("catcher");
        Catcher* catcher = c ? c->getComponent<Catcher>() : nullptr;
        if (!catcher) return;
        const float within = 0.45f;  // inside the basket's 0.75 half width
        for (const auto& m : missedHere) {
            const NoteCrossing* before = nullptr;
            const NoteCrossing* after = nullptr;
            for (const auto& n : notes) {
                if (n.time < m.time - 1e-9) before = &n;
                if (n.time > m.time + 1e-9 && !after) after = &n;
            }
            const bool fromBefore =
                !before || catcher->timeToReach(m.x - before->x, 0.0f, within) <= m.time - before->time;
            const bool toAfter =
                !after || catcher->timeToReach(after->x - m.x, 0.0f, within) <= after->time - m.time;
            if (!fromBefore || !toAfter) ++rows[speed].unreachable;
        }
        missedHere.clear();
        notes.clear();
    }
};

// Per speed from 1.0 to 4.0 (thirteen loops in practice): the share caught
// with the catcher held under every object, and the perfect bot's catches,
// misses by kind and arrival error.
void reportSpeeds() {
    auto play = [](bool held) {
        BySpeed watch;
        RunOptions o;
        o.loops = 13;
        o.seed = 3;
        o.practice = true;
        o.bot = held ? RunOptions::Bot::None : RunOptions::Bot::Perfect;
        o.dataDir = "/tmp/shelfcats-bench-speeds";
        std::filesystem::remove_all(o.dataDir);
        o.onEngine = [&watch](Engine&) { PlayObservers::attach(watch); };
        if (held) {
            // Under the object that crosses the catch line next, held still.
            o.eachFrame = [](Engine&) {
                GameObject* c = GameObject::findWithTag("catcher");
                const Falling* next = nullptr;
                double soonest = 1e300;
                for (GameObject* g : GameObject::findAllWithTag("falling")) {
                    auto* f = g->getComponent<Falling>();
                    if (auto p = f ? f->predictCrossing() : std::nullopt; p && p->time < soonest) {
                        soonest = p->time;
                        next = f;
                    }
                }
                if (c && next) {
                    const float x = next->predictCrossing()->x;
                    c->getComponent<Catcher>()->setDestination(x);
                    c->setPosition({x, c->position().y});
                    c->getComponent<Rigidbody2D>()->setVelocity({0, 0});
                }
            };
        }
        const RunResult r = runHeadless(o);
        PlayObservers::detach(watch);
        if (!r.error.empty()) std::printf("(%s)\n", r.error.c_str());
        return watch.rows;
    };
    const auto held = play(true);
    const auto bot = play(false);
    std::printf("\nCatches by speed (s_happy_family, practice; kinds small/big/trailed/trail)\n");
    std::printf("%6s %10s | %-27s %-27s %9s %9s %9s\n", "speed", "held: all", "perfect bot caught", "missed",
                "unreach.", "mean ms", "max ms");
    for (const auto& [speed, row] : bot) {
        auto h = held.find(speed);
        int ht = 0, hc = 0;
        if (h != held.end()) {
            for (int k = 1; k <= 4; ++k) {
                ht += h->second.thrown[k];
                hc += h->second.caught[k];
            }
        }
        char caught[64], missed[64];
        std::snprintf(caught, sizeof caught, "%d/%d %d/%d %d/%d %d/%d", row.caught[2], row.thrown[2],
                      row.caught[3], row.thrown[3], row.caught[4], row.thrown[4], row.caught[1],
                      row.thrown[1]);
        std::snprintf(missed, sizeof missed, "%d %d %d %d", row.missed[2], row.missed[3], row.missed[4],
                      row.missed[1]);
        double sum = 0, worst = 0;
        for (double e : row.errorsMs) {
            sum += e;
            worst = std::max(worst, e);
        }
        std::printf("%6.2f %4d/%-5d | %-27s %-27s %9d %9.4f %9.4f\n", speed, hc, ht, caught, missed,
                    row.unreachable, row.errorsMs.empty() ? 0.0 : sum / row.errorsMs.size(), worst);
    }
}

// Where a miss leaves its wreck at speeds 1, 2 and 3 (the first miss of a
// bot that never moves).
void reportWrecks() {
    std::printf("\nWrecks of the first miss (bot that never moves; the screen's bottom is y -8)\n");
    std::printf("%6s %10s %10s %10s\n", "speed", "landed x", "wreck x", "wreck y");
    for (float speed : {1.0f, 2.0f, 3.0f}) {
        struct Landing : PlayObserver {
            Vec2 at{};
            bool seen = false;
            void missed(const Falling& f, Vec2 where) override {
                if (!seen && f.type != Falling::Type::trail) {
                    at = where;
                    seen = true;
                }
            }
        } landing;
        Vec2 wreck{};
        bool found = false;
        int sightings = 0;
        RunOptions o;
        o.bot = RunOptions::Bot::None;
        o.seed = 3;
        o.speed = speed;
        o.dataDir = "/tmp/shelfcats-bench-wrecks";
        std::filesystem::remove_all(o.dataDir);
        o.onEngine = [&](Engine&) { PlayObservers::attach(landing); };
        o.eachFrame = [&](Engine&) {
            if (found) return;
            // A frame after it appeared: it rises before its first frame.
            if (GameObject* w = GameObject::find("wreck");
                w && w->getComponent<Wreck>() && ++sightings == 2) {
                wreck = w->position();
                found = true;
            }
        };
        runHeadless(o);
        PlayObservers::detach(landing);
        std::printf("%6.2f %10.3f %10.3f %10.3f\n", speed, landing.at.x, wreck.x, wreck.y);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    reportArrivals();
    reportSpeeds();
    reportWrecks();
    benchmark::Shutdown();
    return 0;
}
