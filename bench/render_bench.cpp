// The windowed game's costs: one frame of a busy stretch of a play drawn by
// the software renderer (background, shelves, four cats, about 60 falling
// objects and 10 texts) at 540 x 960 and at 486 x 864 (the window a 540 x 960
// display opens), and one 512-frame callback of the sound device with a song
// at pitch 1.5 through the key correction. Prints the peak memory of the
// run, and writes a screenshot of the busy frame.
//
// Then the busy frame side by side with a minimal SDL program that draws the
// same scene (bench/minimal_render.h), in paired rounds (the engine's frames,
// then the minimal program's, seven times over), with the medians and their
// ratio. --paired runs only that.
//
//   build/bin/bench_render [--paired]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "minimal_render.h"

#include "engine/audio_internal.h"
#include "engine/sdl/mixer.h"
#include "platform/engine.h"
#include "platform/window.h"

namespace {

using namespace sc;

// Shared by all the benchmarks here, so each engine starts from the same seed and assets; the log
// file is off to keep its writing out of the timings.
EngineConfig benchConfig() {
    EngineConfig config;
    config.logToFile = false;
    config.dataDir = "/tmp/shelfcats-bench";
    config.assetDir = SHELFCATS_ASSET_DIR;
    config.seed = 1;
    return config;
}

// The kernel's high-water mark of resident memory, given in kB: 512000 becomes 500. It covers the
// whole life of the process, so a benchmark also reports the peak of those run before it and the
// figure can't fall. Returns 0 where /proc has no such line.
double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the 6 characters of the label; stod passes over the blanks and stops at the
            // unit.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// Returns the renderer so that the caller can go on to set its size, flip or static flag. If the
// sprite can't be loaded the object stays in the scene without one.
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

// The position is the offset from the middle of the canvas, y up, in logical pixels; describeScene
// turns it into the minimal program's coordinates.
Text& text(GameObject& canvas, const std::string& s, Vec2 at, int size) {
    GameObject& o = canvas.createChild("text");
    o.setAnchoredPosition(at);
    o.setSize({500, 120});
    auto& t = o.addComponent<Text>();
    t.setText(s);
    t.fontSize = size;
    // The same colour as the border that MinimalRenderer draws round its labels, so both sides do
    // the outline work.
    t.outline = Color::rgb(0xfffdf8);
    return t;
}

// Falling objects turn and fall; replaced at the top when they leave.
struct Fall : Component {
    // World units a second, downwards.
    float speed = 3.0f;
    // Degrees a second, counterclockwise when positive; describeScene changes the sign for the
    // minimal program.
    float spin = 90.0f;
    void update() override {
        GameObject& o = gameObject();
        Vec2 p = o.position();
        p.y -= speed * static_cast<float>(Time::deltaTime());
        // These limits match those in MinimalRenderer::frame at 60 logical pixels a unit: -8.5 is
        // 480 + 510 = 990, 8.5 is 480 - 510 = -30, and x from -4 to 4 is 30 to 510. Change them
        // together, or the two programs no longer draw the same load.
        if (p.y < -8.5f) {
            p = {Random::range(-4.0f, 4.0f), 8.5f};
        }
        o.setPosition(p);
        o.setRotation(o.rotation() + spin * static_cast<float>(Time::deltaTime()));
    }
};

// Fills a new scene in layers by sorting order: the static stage from -10 to -5, the cats at 0,
// the falling objects at 2, then the canvas with its texts and icon. Call it after the engine
// exists and its window is open, as both callers do. Whatever is added here must also be something
// describeScene can carry over, or the comparison becomes uneven.
void buildBusyScene() {
    Scene& scene = SceneManager::createScene("busy");
    // Half the height of the view, so 16 world units fill the window and the 9 x 16 background
    // covers it exactly.
    scene.createObject("camera").addComponent<Camera>().orthographicSize = 8.0f;
    SpriteRenderer& room = sprite(scene, "stage/background", {0, 0}, -10);
    room.drawSize = {9.0f, 16.0f};
    room.isStatic = true;
    sprite(scene, "stage/wall", {0, 3.6f}, -9).isStatic = true;
    sprite(scene, "stage/floor", {0, -7.4f}, -8).isStatic = true;
    for (float y : {5.2f, 2.6f}) {
        sprite(scene, "stage/shelf", {0, y}, -5).isStatic = true;
    }
    // Used for the catcher as well as the throwers. If the library can't be loaded, the shelf
    // sprite stays in its place and the number of sprites drawn is unchanged.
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
            // 4 kinds and 3 variants have no common factor, so 12 objects in a row show all 12
            // pairs and 60 show each pair five times. Object 5 is "big" in variant "3".
            r.setSprite(falling.value().getSprite(kinds[i % 4], std::to_string(1 + i % 3)));
        }
        r.sortingOrder = 2;
        auto& f = o.addComponent<Fall>();
        f.speed = Random::range(2.0f, 5.0f);
        f.spin = Random::range(-180.0f, 180.0f);
    }

    // The texts and the icon are direct children of this root, the deepest level that
    // describeScene looks at.
    GameObject& canvas = scene.createObject("canvas");
    canvas.addComponent<Canvas>();
    text(canvas, "SCORE 12,340", {0, 420}, 40);
    text(canvas, "COMBO x27", {0, 370}, 30);
    text(canvas, "Perfect!", {-120, 0}, 44);
    text(canvas, "잘했어요!", {120, -60}, 44);
    // A size tag inside the text, which describeScene has to take apart for the minimal program.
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

// The argument is the window height. Opening the window, building the scene and the first frames
// stay outside the timed loop, as does the screenshot.
void BM_BusyFrameSoftware(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    Engine engine(benchConfig());
    WindowOptions options;
    options.offscreen = true;
    options.softwareRenderer = true;
    options.audio = false;
    options.height = height;
    const Status opened = Window::open(engine, options);
    if (!opened) {
        state.SkipWithError(opened.message().c_str());
        return;
    }
    buildBusyScene();
    engine.runFrames(3);  // textures and texts are made on the first frames
    for (auto _ : state) {
        // The same time step on each pass, not the time measured, so the motion does not depend on
        // how fast the machine draws.
        engine.frame(engine.frameSeconds());
    }
    // Taken after the loop, so encoding the picture is not timed. The height in the name keeps the
    // two sizes from overwriting each other.
    const std::string shot = "/tmp/shelfcats-bench/busy_frame_" + std::to_string(height) + ".png";
    if (Window::saveScreenshot(engine, shot)) {
        std::printf("busy frame screenshot: %s\n", shot.c_str());
    }
    state.SetLabel(Window::rendererName(engine) + " " + std::to_string(height * 9 / 16) + "x" +
                   std::to_string(height));
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_BusyFrameSoftware)->Arg(960)->Arg(864)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The argument is the pitch in hundredths. 150 plays at 1.5 with a shift of 1 / 1.5 = 0.667, which
// brings the key back down; 100 plays the same song at its own speed with a shift of 1, for
// comparison.
void BM_MixCallbackSongPitch15(benchmark::State& state) {
    Engine engine(benchConfig());
    Scene& scene = SceneManager::createScene("song");
    auto clip = AudioClip::load("song/s_happy_family/audio");
    if (!clip) {
        state.SkipWithError(clip.error().c_str());
        return;
    }
    // No window or sound device is opened: the loop below calls the mixer itself, so the timing
    // holds the mixing and no waiting for a device.
    detail::Mixer mixer;
    mixer.install();
    auto& song = scene.createObject("song").addComponent<AudioSource>();
    song.setClip(clip.value());
    // The loop may mix far more sound than the song lasts; without looping the later passes would
    // mix silence.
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
    // Borrowed, and read without a check, so it must be set before the first update.
    AudioSource* song = nullptr;
    double seconds = 15.0;
    double worst = 0.0;
    double sum = 0.0;
    long samples = 0;
    void update() override {
        if (Time::realtimeSinceStartup() > 2.0) {
            // The gap is in seconds of the song; dividing by the pitch gives seconds as the
            // listener hears them. 15 ms of song at pitch 1.5 is 10 ms.
            const double error = std::abs(song->time() - detail::virtualTime(*song)) / song->pitch;
            worst = std::max(worst, error);
            sum += error;
            ++samples;
        }
        if (Time::realtimeSinceStartup() > seconds) {
            // Ends Window::run, which the benchmark is waiting in.
            Engine::current().quit();
        }
    }
};

// Runs in real time, about 15 seconds for its single iteration, so the time it reports says
// little. The results are the counters.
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
        // 40 seconds of silence. At pitch 1.5 they last 26.7 seconds, longer than the 15 of the
        // watch, so the song is still playing when the measuring ends.
        song.setClip(AudioClip::fromSamples(std::vector<float>(44100 * 40), 1, 44100));
        song.pitch = 1.5f;
        song.outputGroup = std::make_shared<AudioMixerGroup>("stage song");
        song.outputGroup->setPitchShift(1.0f / 1.5f);
        song.play();
        auto& watch = scene.createObject("watch").addComponent<ClockWatch>();
        watch.song = &song;
        Window::run(engine);
        // Read inside the loop, while the engine and the scene that holds the watch still exist.
        state.counters["worst_ms"] = watch.worst * 1000.0;
        // At least 1, so a run that quits before its first sample gives 0 and not a division by
        // zero.
        state.counters["mean_ms"] = watch.sum / std::max(1L, watch.samples) * 1000.0;
        state.counters["frames"] = static_cast<double>(Time::frameCount());
    }
}
BENCHMARK(BM_WindowedSongClockError)->Iterations(1)->Unit(benchmark::kSecond);

// The busy scene as the minimal program's items: every sprite and icon where
// the engine draws it, in logical pixels, and every text.
void describeScene(std::vector<bench::MinimalRenderer::Item>& items,
                   std::vector<bench::MinimalRenderer::Label>& labels) {
    // Roots and their direct children, as borrowed pointers; objects nested deeper are not
    // collected. The scene must not change while they are in use.
    std::vector<GameObject*> objects;
    for (int i = 0; i < SceneManager::sceneCount(); ++i) {
        Scene* sc = SceneManager::sceneAt(i);
        for (std::size_t r = 0; r < sc->rootCount(); ++r) {
            objects.push_back(&sc->root(r));
            for (std::size_t c = 0; c < sc->root(r).childCount(); ++c) {
                objects.push_back(&sc->root(r).child(c));
            }
        }
    }
    constexpr float UNIT = 60.0f;  // logical pixels per world unit (8 units from centre to top)
    for (GameObject* o : objects) {
        if (auto* r = o->getComponent<SpriteRenderer>(); r && r->hasSprite()) {
            // A drawSize of zero in both directions stands for the sprite's own size.
            const Vec2 size =
                (r->drawSize.x != 0.0f || r->drawSize.y != 0.0f) ? r->drawSize : r->sprite()->size();
            bench::MinimalRenderer::Item it;
            it.file = r->sprite()->file;
            // The world's origin is the middle of the 540 x 960 screen and its y points up, so y
            // is subtracted: the shelf at y 5.2 lands at 480 - 5.2 * 60 = 168.
            it.cx = 270.0f + o->position().x * UNIT;
            it.cy = 480.0f - o->position().y * UNIT;
            it.w = size.x * std::abs(o->lossyScale().x) * UNIT;
            it.h = size.y * std::abs(o->lossyScale().y) * UNIT;
            // The engine turns counterclockwise and Item turns clockwise, hence the minus here and
            // on the spin.
            it.angle = -o->rotation();
            it.flip = r->flipX;
            it.isStatic = r->isStatic;
            it.order = r->sortingOrder;
            // Only the falling objects have this component. Other items keep a fall speed of 0 and
            // stand still in the minimal program too.
            if (auto* f = o->getComponent<Fall>()) {
                it.fallSpeed = f->speed * UNIT;
                it.spin = -f->spin;
            }
            items.push_back(it);
        }
        if (auto* image = o->getComponent<Image>(); image && image->sprite) {
            bench::MinimalRenderer::Item it;
            it.file = image->sprite->file;
            // Canvas positions are already in logical pixels, so unlike world positions they are
            // not multiplied by UNIT.
            it.cx = 270.0f + o->rect().anchoredPosition.x;
            it.cy = 480.0f - o->rect().anchoredPosition.y;
            it.w = o->rect().sizeDelta.x;
            it.h = o->rect().sizeDelta.y;
            // Above the sorting orders used in the scene, whose highest is 2, so the icon is drawn
            // over the sprites.
            it.order = 1000;
            items.push_back(it);
        }
        if (auto* t = o->getComponent<Text>()) {
            std::string shown = t->text();
            int size = t->fontSize;
            // Handles one tag that opens the text. For "<size=120>3</size>" the number starts
            // after the 6 characters of "<size=", atoi stops at the bracket and gives 120, and the
            // two cuts leave "3".
            if (const auto tag = shown.find("<size="); tag != std::string::npos) {
                size = std::atoi(shown.c_str() + tag + 6);
                shown = shown.substr(shown.find('>') + 1);
                shown = shown.substr(0, shown.find('<'));
            }
            labels.push_back(
                {shown, size, 270.0f + o->rect().anchoredPosition.x, 480.0f - o->rect().anchoredPosition.y});
        }
    }
}

// The first of these fonts that is installed, in this order. With none the path is empty, the font
// can't be opened and MinimalRenderer makes no labels.
std::string boldFont() {
    for (const char* f : {"NanumSquareRoundB.ttf", "NanumGothicBold.ttf", "NanumBarunGothicBold.ttf"}) {
        const std::string path = std::string("/usr/share/fonts/truetype/nanum/") + f;
        if (std::filesystem::exists(path)) {
            return path;
        }
    }
    return {};
}

// Takes a copy, so sorting leaves the caller's rounds in order. With 7 values it is the fourth
// smallest; with an even number it is the upper of the middle two, and with none 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The engine's busy frame and the minimal program's, in paired rounds.
void pairedBusyFrames() {
    // An odd number, so the median is the mean of a real round.
    constexpr int ROUNDS = 7;
    constexpr int FRAMES = 240;
    std::printf(
        "\nBusy frame, software renderer: the engine against a minimal SDL program drawing the same scene\n");
    std::printf("(%d paired rounds of %d frames each; medians of the rounds' means)\n", ROUNDS, FRAMES);
    std::printf("%10s %12s %12s %8s %14s\n", "window", "engine ms", "minimal ms", "ratio", "ratio range");
    for (int height : {864, 960}) {
        // Made anew for each height. MinimalRenderer is declared later in this block and so is
        // destroyed first, before the engine shuts down.
        Engine engine(benchConfig());
        WindowOptions options;
        options.offscreen = true;
        options.softwareRenderer = true;
        options.audio = false;
        options.height = height;
        if (!Window::open(engine, options)) {
            std::printf("no offscreen window\n");
            return;
        }
        buildBusyScene();
        engine.runFrames(3);
        std::vector<bench::MinimalRenderer::Item> items;
        std::vector<bench::MinimalRenderer::Label> labels;
        // Copies the scene as it stands after the first frames, so both sides start from the same
        // picture. Afterwards they run apart, since each draws its own random columns.
        describeScene(items, labels);
        bench::MinimalRenderer minimal(height, items, labels, boldFont());
        if (!minimal.ok()) {
            std::printf("no window for the minimal program\n");
            return;
        }
        // Both programs move by the same step a frame.
        const double dt = engine.frameSeconds();
        for (int i = 0; i < 3; ++i) {
            minimal.frame(dt);  // its turns made
        }
        using clock = std::chrono::steady_clock;
        std::vector<double> ours;
        std::vector<double> theirs;
        std::vector<double> ratios;
        for (int round = 0; round < ROUNDS; ++round) {
            // The two sides run back to back within a round, so a slow change in the machine's
            // speed or load touches both and mostly cancels out in the round's ratio.
            auto t0 = clock::now();
            for (int f = 0; f < FRAMES; ++f) {
                engine.frame(dt);
            }
            auto t1 = clock::now();
            for (int f = 0; f < FRAMES; ++f) {
                minimal.frame(dt);
            }
            auto t2 = clock::now();
            ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() / FRAMES);
            theirs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count() / FRAMES);
            // Above 1 means that the engine's frame takes longer than the minimal one.
            ratios.push_back(ours.back() / theirs.back());
        }
        // The ratio column divides the two medians, while the range comes from the ratios of
        // single rounds: medians of 3.0 and 2.0 ms print 1.50 beside the lowest and highest round.
        // A wide range tells that the machine was not quiet.
        std::printf("%5dx%-4d %12.3f %12.3f %8.2f %6.2f-%-6.2f\n", height * 9 / 16, height, median(ours),
                    median(theirs), median(ours) / median(theirs),
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool pairedOnly = false;
    // Looked for before the benchmark library sees the arguments. With --paired the library is not
    // started at all, so its own flags have no effect then.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paired") == 0) {
            pairedOnly = true;
        }
    }
    if (!pairedOnly) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // Runs in both modes, after the library has shut down, as it does its own timing and printing.
    pairedBusyFrames();
    return 0;
}
