// The windowed game's costs: one frame of a busy stretch of a play drawn by
// the software renderer at 540 x 960 (background, shelves, four cats, about
// 60 falling objects and 10 texts), and one 512-frame callback of the sound
// device with a song at pitch 1.5 through the key correction. Prints the
// peak memory of the run, and writes a screenshot of the busy frame.
//
//   build-sdl/bin/bench_render

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/audio_internal.h"
#include "engine/sdl/mixer.h"
#include "platform/engine.h"
#include "platform/window.h"

namespace {

using namespace sc;

EngineConfig benchConfig() {
    EngineConfig config;
    config.logToFile = false;
    config.dataDir = "/tmp/shelfcats-bench";
    config.assetDir = SHELFCATS_ASSET_DIR;
    config.seed = 1;
    return config;
}

double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

SpriteRenderer& sprite(Scene& scene, const std::string& path, Vec2 at, int order) {
    GameObject& o = scene.createObject(path);
    o.setPosition(at);
    auto& r = o.addComponent<SpriteRenderer>();
    auto s = Sprite::load(path);
    if (s) {
        r.setSprite(s.value());
    }
    r.sortingOrder = order;
    return r;
}

Text& text(GameObject& canvas, const std::string& s, Vec2 at, int size) {
    GameObject& o = canvas.createChild("text");
    o.setAnchoredPosition(at);
    o.setSize({500, 120});
    auto& t = o.addComponent<Text>();
    t.setText(s);
    t.fontSize = size;
    t.outline = Color::rgb(0xfffdf8);
    return t;
}

// Falling objects turn and fall; replaced at the top when they leave.
struct Fall : Component {
    float speed = 3.0f;
    float spin = 90.0f;
    void update() override {
        GameObject& o = gameObject();
        Vec2 p = o.position();
        p.y -= speed * static_cast<float>(Time::deltaTime());
        if (p.y < -8.5f) {
            p = {Random::range(-4.0f, 4.0f), 8.5f};
        }
        o.setPosition(p);
        o.setRotation(o.rotation() + spin * static_cast<float>(Time::deltaTime()));
    }
};

void buildBusyScene() {
    Scene& scene = SceneManager::createScene("busy");
    scene.createObject("camera").addComponent<Camera>().orthographicSize = 8.0f;
    SpriteRenderer& room = sprite(scene, "stage/background", {0, 0}, -10);
    room.drawSize = {9.0f, 16.0f};
    room.isStatic = true;
    sprite(scene, "stage/wall", {0, 3.6f}, -9).isStatic = true;
    sprite(scene, "stage/floor", {0, -7.4f}, -8).isStatic = true;
    for (float y : {5.2f, 2.6f}) {
        sprite(scene, "stage/shelf", {0, y}, -5).isStatic = true;
    }
    auto thrower = [&](const char* lib, Vec2 at, bool mirrored) {
        SpriteRenderer& r = sprite(scene, "stage/shelf", at, 0);  // replaced by the library
        r.flipX = mirrored;
        auto library = SpriteLibrary::load(lib);
        if (library) {
            r.gameObject().addComponent<SpriteLibraryComponent>().setLibrary(library.value());
        }
    };
    thrower("skin/thrower/t_default_1", {-1.0f, 5.95f}, false);
    thrower("skin/thrower/t_default_2", {1.0f, 5.95f}, true);
    thrower("skin/thrower/t_default_2", {-1.0f, 3.35f}, false);
    thrower("skin/thrower/t_default_1", {1.0f, 3.35f}, true);
    thrower("skin/catcher/c_default", {0.5f, -6.0f}, false);

    auto falling = SpriteLibrary::load("skin/falling");
    const char* kinds[] = {"small", "big", "trailed", "trail"};
    for (int i = 0; i < 60; ++i) {
        GameObject& o = scene.createObject("falling");
        o.setPosition({Random::range(-4.0f, 4.0f), Random::range(-7.0f, 8.0f)});
        auto& r = o.addComponent<SpriteRenderer>();
        if (falling) {
            r.setSprite(falling.value().getSprite(kinds[i % 4], std::to_string(1 + i % 3)));
        }
        r.sortingOrder = 2;
        auto& f = o.addComponent<Fall>();
        f.speed = Random::range(2.0f, 5.0f);
        f.spin = Random::range(-180.0f, 180.0f);
    }

    GameObject& canvas = scene.createObject("canvas");
    canvas.addComponent<Canvas>();
    text(canvas, "SCORE 12,340", {0, 420}, 40);
    text(canvas, "COMBO x27", {0, 370}, 30);
    text(canvas, "Perfect!", {-120, 0}, 44);
    text(canvas, "잘했어요!", {120, -60}, 44);
    text(canvas, "<size=120>3</size>", {0, 150}, 40);
    text(canvas, "Happy Family", {0, -300}, 28);
    text(canvas, "레벨 4", {-180, 440}, 28);
    text(canvas, "x1.5", {200, 440}, 28);
    text(canvas, "Great", {140, 60}, 36);
    text(canvas, "Miss", {-150, -150}, 36);
    GameObject& pause = canvas.createChild("pause");
    pause.setAnchoredPosition({220, 430});
    pause.setSize({64, 64});
    auto icon = Sprite::load("UI/icon_pause");
    if (icon) {
        pause.addComponent<Image>().sprite = icon.value();
    }
}

void BM_BusyFrameSoftware(benchmark::State& state) {
    Engine engine(benchConfig());
    WindowOptions options;
    options.offscreen = true;
    options.softwareRenderer = true;
    options.audio = false;
    const Status opened = Window::open(engine, options);
    if (!opened) {
        state.SkipWithError(opened.message().c_str());
        return;
    }
    buildBusyScene();
    engine.runFrames(3);  // textures and texts are made on the first frames
    for (auto _ : state) {
        engine.frame(engine.frameSeconds());
    }
    const std::string shot = "/tmp/shelfcats-bench/busy_frame.png";
    static bool saved = false;
    if (!saved && Window::saveScreenshot(engine, shot)) {
        saved = true;
        std::printf("busy frame screenshot: %s\n", shot.c_str());
    }
    state.SetLabel(Window::rendererName(engine) + " 540x960");
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_BusyFrameSoftware)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_MixCallbackSongPitch15(benchmark::State& state) {
    Engine engine(benchConfig());
    Scene& scene = SceneManager::createScene("song");
    auto clip = AudioClip::load("song/s_happy_family/audio");
    if (!clip) {
        state.SkipWithError(clip.error().c_str());
        return;
    }
    detail::Mixer mixer;
    mixer.install();
    auto& song = scene.createObject("song").addComponent<AudioSource>();
    song.setClip(clip.value());
    song.loop = true;
    song.pitch = static_cast<float>(state.range(0)) / 100.0f;
    song.outputGroup = std::make_shared<AudioMixerGroup>("stage song");
    song.outputGroup->setPitchShift(1.0f / song.pitch);
    song.play();
    std::vector<float> buffer(512 * detail::Mixer::CHANNELS);
    for (auto _ : state) {
        mixer.mix(buffer.data(), 512);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Seconds of sound mixed per second of work: the device needs over 1
    // (a buffer every 11.6 ms).
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 512.0 / detail::Mixer::SAMPLE_RATE,
                           benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_MixCallbackSongPitch15)->Arg(150)->Arg(100)->Unit(benchmark::kMicrosecond);

// The windowed loop for a while with a song on SDL's dummy sound device
// (which takes buffers on its own thread, as a sound card does): how far the
// game clock of the song gets from what is heard, after the first seconds
// in which the start-up latency is taken up.
struct ClockWatch : Component {
    AudioSource* song = nullptr;
    double seconds = 15.0;
    double worst = 0.0;
    double sum = 0.0;
    long samples = 0;
    void update() override {
        if (Time::realtimeSinceStartup() > 2.0) {
            const double error = std::abs(song->time() - detail::virtualTime(*song)) / song->pitch;
            worst = std::max(worst, error);
            sum += error;
            ++samples;
        }
        if (Time::realtimeSinceStartup() > seconds) {
            Engine::current().quit();
        }
    }
};

void BM_WindowedSongClockError(benchmark::State& state) {
    for (auto _ : state) {
        Engine engine(benchConfig());
        WindowOptions options;
        options.offscreen = true;
        if (!Window::open(engine, options) || !Window::hasAudioDevice(engine)) {
            state.SkipWithError("no offscreen window with a dummy sound device");
            return;
        }
        Scene& scene = SceneManager::createScene("song");
        auto& song = scene.createObject("song").addComponent<AudioSource>();
        song.setClip(AudioClip::fromSamples(std::vector<float>(44100 * 40), 1, 44100));
        song.pitch = 1.5f;
        song.outputGroup = std::make_shared<AudioMixerGroup>("stage song");
        song.outputGroup->setPitchShift(1.0f / 1.5f);
        song.play();
        auto& watch = scene.createObject("watch").addComponent<ClockWatch>();
        watch.song = &song;
        Window::run(engine);
        state.counters["worst_ms"] = watch.worst * 1000.0;
        state.counters["mean_ms"] = watch.sum / std::max(1L, watch.samples) * 1000.0;
        state.counters["frames"] = static_cast<double>(Time::frameCount());
    }
}
BENCHMARK(BM_WindowedSongClockError)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
