// Cost of one headless frame with many falling trigger bodies over a floor,
// as in a busy play: bodies fall, touch the floor trigger, and are replaced.
// And the shipped default song decoded whole, as a play with sound holds it:
// its time and the bytes it holds.

#include <benchmark/benchmark.h>

#include "platform/audio.h"
#include "platform/engine.h"
#include "save/save_data.h"

namespace {

using namespace sc;

struct Respawn : Component {
    void onTriggerEnter(GameObject&) override {
        gameObject().setPosition({Random::range(-4.0f, 4.0f), Random::range(4.0f, 8.0f)});
        gameObject().getComponent<Rigidbody2D>()->setVelocity({0, 0});
    }
};

void BM_HeadlessFrame(benchmark::State& state) {
    EngineConfig config;
    config.logToFile = false;
    config.dataDir = "/tmp/shelfcats-bench";
    config.seed = 1;
    Engine engine(config);
    Scene& scene = SceneManager::createScene("bench");
    GameObject& floor = scene.createObject("floor");
    floor.setPosition({0, -7});
    floor.addComponent<BoxCollider2D>().setSize({20, 1});
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        GameObject& o = scene.createObject("falling");
        o.setTag("falling");
        o.setPosition({Random::range(-4.0f, 4.0f), Random::range(-6.0f, 8.0f)});
        o.addComponent<Rigidbody2D>();
        auto& c = o.addComponent<CircleCollider2D>();
        c.setRadius(0.25f);
        c.setTrigger(true);
        c.setCollisionFilter(0x0002, 0x0001);  // falling objects pass through each other
        o.addComponent<Respawn>();
    }
    engine.runFrames(10);
    for (auto _ : state) {
        engine.runFrames(1);
    }
    state.SetLabel(std::to_string(n) + " bodies");
}
BENCHMARK(BM_HeadlessFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_DecodeDefaultSong(benchmark::State& state) {
    EngineConfig config;
    config.logToFile = false;
    config.dataDir = "/tmp/shelfcats-bench";
    config.assetDir = SHELFCATS_ASSET_DIR;
    Engine engine(config);
    const std::string path = std::string("song/") + SaveData::DEFAULT_SONG + "/audio";
    std::size_t bytes = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        auto clip = AudioClip::load(path);
        if (!clip) {
            state.SkipWithError(clip.error().c_str());
            return;
        }
        const auto& pcm = clip.value().pcm();
        bytes = pcm.capacity() * sizeof(pcm[0]);
        seconds = clip.value().length();
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["held_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["as_float_MB"] = static_cast<double>(bytes) / sizeof(std::int16_t) * sizeof(float) / 1e6;
    state.SetLabel(std::string(SaveData::DEFAULT_SONG) + ", " + std::to_string(seconds) + " s");
}
BENCHMARK(BM_DecodeDefaultSong)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
