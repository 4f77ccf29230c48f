// On the beat, measured from outside: a real play in the window loop, its
// sound taken by a device of our own on a steady real-time clock and
// recorded. The onsets of the notes are found in the recording; every note
// object's crossing of the catch line is set against the onset the player
// hears, and against the frames that show it. Nothing here reads where the
// game thinks the song is.
//
// The song is a click track made from a chart of the game (the first 20 s of
// "s_teacup_waltz"): one short click on every note, so each onset is sharp.
// It runs nine loops, speeds 1.0 to 3.0, in about three minutes of real time.
//
// With --seconds-of-chart 12 the play takes about a minute and a half.
// Besides the lag, it prints how even the frames come and how far from the
// moment they were drawn for they are shown; SYNC_WORST=1 prints the frames
// around the largest lag at each speed, SYNC_DUMP=/tmp/x the recording.
//
//   build/bin/bench_sync [--seconds-of-chart S] [--window]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <unordered_map>

#include "engine/physics_world.h"
#include "engine/sdl/mixer.h"
#include "engine/sdl/paced_device.h"
#include "engine/world.h"
#include "notes/falling.h"
#include "notes/floor.h"
#include "platform/engine.h"
#include "platform/json.h"
#include "platform/window.h"
#include "player/catcher.h"
#include "save/data_manager.h"
#include "scenes/scenes.h"
#include "stage/play_observer.h"
#include "stage/stage.h"
#include "support/wav_file.h"

namespace fs = std::filesystem;
using namespace sc;

namespace {

constexpr int RATE = 44100;
constexpr const char* SONG = "s_teacup_waltz";
constexpr int LOOPS = 9;  // speeds 1.0 to 3.0

void writeWav(const fs::path& file, const std::vector<float>& mono) {
    std::vector<std::int16_t> pcm(mono.size());
    std::transform(mono.begin(), mono.end(), pcm.begin(), [](float v) {
        return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    });
    test::writeWav16(file, pcm, RATE, 1);
}

// The game's assets with the song replaced by clicks on its chart's notes.
fs::path makeAssets(const fs::path& root, double chartSeconds) {
    const fs::path real = SHELFCATS_ASSET_DIR;
    fs::remove_all(root);
    fs::create_directories(root / "song" / SONG);
    for (const auto& e : fs::directory_iterator(real)) {
        if (e.path().filename() != "song") {
            fs::create_directory_symlink(e.path(), root / e.path().filename());
        }
    }
    for (const auto& e : fs::directory_iterator(real / "song")) {
        if (e.path().filename() != SONG) {
            fs::create_symlink(e.path(), root / "song" / e.path().filename());
        }
    }
    std::ifstream in(real / "song" / SONG / "chart.json");
    Json chart = Json::parse(in);
    Json kept = Json::array();
    std::set<double> times;
    for (const auto& n : chart["tracks"][0]["notes"]) {
        if (n["time"].get<double>() < chartSeconds) {
            kept.push_back(n);
            times.insert(n["time"].get<double>());
        }
    }
    chart["tracks"][0]["notes"] = kept;
    chart["tracks"] = Json::array({chart["tracks"][0]});
    chart["duration"] = chartSeconds + 2.0;
    std::ofstream(root / "song" / SONG / "chart.json") << chart.dump();
    std::vector<float> audio(static_cast<std::size_t>((chartSeconds + 2.0) * RATE), 0.0f);
    for (double t : times) {
        const auto at = static_cast<std::size_t>(std::lround(t * RATE));
        for (std::size_t i = 0; i < 90 && at + i < audio.size(); ++i) {
            audio[at + i] = 0.7f * static_cast<float>(std::cos(2.0 * std::numbers::pi * 3000.0 * i / RATE) *
                                                      std::exp(-static_cast<double>(i) / 25.0));
        }
    }
    writeWav(root / "song" / SONG / "audio.wav", audio);
    return root;
}

Vec2 screenOf(GameObject& widget) {
    for (GameObject* o = &widget; o; o = o->parent()) {
        if (auto* c = o->getComponent<Canvas>()) {
            return c->toScreen(widget.position());
        }
    }
    return {};
}

bool shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

struct FrameRecord {
    double start;  // loop clock at the frame's start
    double shown;  // loop clock when its picture was shown
    double game;   // game time of the frame
    double ahead;  // real seconds past its start the frame's moving bodies were drawn for
    bool play;     // during the play
};

struct DrawnRecord {
    std::size_t frame;
    float bottom;  // drawn bottom edge, world y
};

// Onsets in the left channel: the first sample over a threshold after a
// stretch without one (the game's own quiet sounds may play under the
// clicks), moved back to where the click begins.
std::vector<double> findOnsets(const std::vector<float>& rec) {
    std::vector<double> onsets;
    const std::size_t frames = rec.size() / 2;
    std::size_t sinceLoud = RATE;
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = std::abs(rec[i * 2]);
        if (v > 0.15f) {
            if (sinceLoud > RATE / 40) {
                std::size_t start = i;
                while (start > 0 && i - start < 3 && std::abs(rec[(start - 1) * 2]) > 0.05f) {
                    --start;
                }
                onsets.push_back(static_cast<double>(start) / RATE);
            }
            sinceLoud = 0;
        } else {
            ++sinceLoud;
        }
    }
    return onsets;
}

struct Row {
    std::vector<double> err;  // ms, crossing minus onset
    std::vector<double> first;
    std::vector<double> lagFirst;    // ms, first frame at or past the line minus the crossing
    std::vector<double> lagNearest;  // ms, frame drawn nearest the line minus the crossing
    std::vector<double> forNearest;  // ms, the moment that frame was drawn for minus the crossing
    int nearestShown = 0;            // crossings whose frame nearest the line is the one shown nearest them
    int framed = 0;
    int unmatched = 0;
    std::string worst;  // the frames around the crossing with the largest lag
    double worstLag = 0.0;
};

double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

double quantileAbs(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    for (double& x : v) x = std::abs(x);
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
    return v[std::min(v.size() - 1, i)];
}

}  // namespace

int main(int argc, char** argv) {
    double chartSeconds = 20.0;
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds-of-chart") && i + 1 < argc) {
            chartSeconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--window")) {
            window = true;
        }
    }
    const fs::path work = "/tmp/shelfcats-bench-sync";
    const fs::path assets = makeAssets(work / "assets", chartSeconds);
    fs::remove_all(work / "data");

    EngineConfig config;
    config.headless = false;
    config.dataDir = work / "data";
    config.assetDir = assets;
    config.seed = 5;
    Engine engine(config);
    WindowOptions options;
    options.offscreen = !window;
    options.recordedAudio = true;
    if (Status opened = Window::open(engine, options); !opened) {
        std::fprintf(stderr, "bench_sync: no window: %s\n", opened.message().c_str());
        return 1;
    }
    // A player who has seen the intro and answered the age gate, on the
    // benchmark's song: the play is offered at once.
    {
        SaveData d;
        d.showCartoon = false;
        d.birthYear = 2000;
        d.birthMonth = 1;
        d.birthDay = 1;
        d.curSong = SONG;
        if (!d.owns(SONG)) d.items.push_back(SONG);
        if (Status s = Files::writeTextAtomic(Files::dataFolder() / "mirou.json", d.toJsonText()); !s) {
            std::fprintf(stderr, "bench_sync: %s\n", s.message().c_str());
            return 1;
        }
    }
    scenes::registerAll();
    SceneManager::loadScene(scenes::MENU_SCENE);

    std::vector<FrameRecord> frames;
    std::unordered_map<std::uint64_t, std::vector<DrawnRecord>> drawn;
    enum class Phase { Menu, Offer, Swipe, Play, End } phase = Phase::Menu;
    int swipeStep = 0;
    int wait = 0;
    float catchLine = scenes::CATCH_LINE_Y;  // the play's, once it runs
    double startedAt = 0.0;
    auto& controls = engine.controls();
    PlayTally tally;  // the play as the observer hears it
    detail::frameObserver() = [&](double start, double shownAt) {
        const double scale = std::max(1e-6, static_cast<double>(Time::timeScale()));
        frames.push_back(
            {start, shownAt, Time::time(), engine.world().drawAhead / scale, phase == Phase::Play});
        if (startedAt == 0.0) startedAt = start;
        if (start - startedAt > 600.0) {
            engine.quit();  // something is stuck
        }
        Stage* stage = Stage::current();
        switch (phase) {
            case Phase::Menu:
                if (GameObject* cartoon = GameObject::find("Cartoon");
                    cartoon && cartoon->activeInHierarchy()) {
                    if (GameObject* s = cartoon->findDescendant("Start")) {
                        if (swipeStep++ % 2 == 0) {
                            controls.pointerPress(screenOf(*s));
                        } else {
                            controls.pointerRelease();
                        }
                    }
                } else if (stage && DataManager::Instance()) {
                    SaveData d = DataManager::Instance()->Load();
                    if (d.curSong != SONG) {
                        d.curSong = SONG;
                        if (!d.owns(SONG)) d.items.push_back(SONG);
                        DataManager::Instance()->Save(d, true);
                    }
                    phase = Phase::Offer;
                    swipeStep = 0;
                }
                break;
            case Phase::Offer:
                if (stage && shown(stage->swipeToPlay) && stage->isStandby() && ++wait > 30) {
                    if (stage->catcher) {
                        stage->catcher->gameObject().setActive(false);  // every object falls to the floor
                    }
                    tally.clear();
                    phase = Phase::Swipe;
                }
                break;
            case Phase::Swipe: {
                const Vec2 from{Screen::width() * 0.28f, Screen::height() * 0.6f};
                if (swipeStep == 0) {
                    controls.pointerPress(from);
                } else if (swipeStep <= 4) {
                    controls.pointerMove(from + Vec2{60.0f * swipeStep, 0.0f});
                } else {
                    controls.pointerRelease();
                    phase = Phase::Play;
                }
                ++swipeStep;
                break;
            }
            case Phase::Play: {
                if (stage && stage->play) {
                    stage->play->handleMiss = nullptr;  // misses cost nothing: every loop is played
                    catchLine = stage->play->catchLineY;
                }
                const float line = catchLine;
                for (GameObject* o : GameObject::findAllWithTag("falling")) {
                    auto* f = o->getComponent<Falling>();
                    if (!f || !f->dueAt || !o->activeInHierarchy()) continue;
                    const float bottom = detail::drawnPosition(*o).y - f->bottomOffset;
                    if (std::abs(bottom - line) < 1.5f) {
                        drawn[o->id()].push_back({frames.size() - 1, bottom});
                    }
                }
                if (static_cast<int>(tally.loopSpeeds.size()) >= LOOPS && stage) {
                    stage->finishGame();
                    phase = Phase::End;
                    wait = 0;
                }
                break;
            }
            case Phase::End:
                if (++wait > 10) engine.quit();
                break;
        }
    };
    std::printf("bench_sync: playing %d loops of the first %.0f s of %s's chart as clicks...\n", LOOPS,
                chartSeconds, SONG);
    std::fflush(stdout);
    Window::run(engine);
    detail::frameObserver() = nullptr;

    detail::PacedDevice* device = detail::pacedDevice(engine);
    if (!device) {
        std::fprintf(stderr, "bench_sync: no recorded device\n");
        return 1;
    }
    device->stop();
    const std::vector<float>& rec = device->recording();
    const double heardFrom = device->startedAt();
    std::size_t broken = 0;
    for (float v : rec) broken += std::isfinite(v) ? 0 : 1;
    if (broken > 0) std::printf("bench_sync: %zu samples of the recording are not numbers\n", broken);
    std::vector<double> onsets = findOnsets(rec);
    for (double& t : onsets) t += heardFrom;  // loop clock seconds at which each is heard

    // Game time to loop clock, from the frames (game time is the frame's
    // time at its start).
    auto wallOf = [&](double game) {
        auto it = std::upper_bound(frames.begin(), frames.end(), game,
                                   [](double g, const FrameRecord& f) { return g < f.game; });
        if (it == frames.begin()) return frames.front().start;
        if (it == frames.end()) return frames.back().start;
        const FrameRecord& b = *it;
        const FrameRecord& a = *(it - 1);
        const double span = b.game - a.game;
        return span > 0 ? a.start + (game - a.game) / span * (b.start - a.start) : a.start;
    };

    if (const char* dump = std::getenv("SYNC_DUMP")) {
        // The recording (left channel) and every crossing, for a closer look.
        std::vector<float> left(rec.size() / 2);
        for (std::size_t i = 0; i < left.size(); ++i) left[i] = rec[i * 2];
        writeWav(std::string(dump) + ".wav", left);
        std::ofstream f(std::string(dump) + ".txt");
        for (const auto& c : tally.crossings) {
            f << c.speed << " " << (wallOf(c.gameTime) - heardFrom) << "\n";
        }
    }
    std::map<float, Row> rows;
    float lastSpeed = -1.0f;
    int objects = 0;
    for (const auto& c : tally.crossings) {
        ++objects;
        Row& row = rows[c.speed];
        const bool first = c.speed != lastSpeed;
        lastSpeed = c.speed;
        const double wall = wallOf(c.gameTime);
        auto it = std::lower_bound(onsets.begin(), onsets.end(), wall);
        double best = 1e9;
        if (it != onsets.end()) best = *it - wall;
        if (it != onsets.begin() && std::abs(*(it - 1) - wall) < std::abs(best)) best = *(it - 1) - wall;
        if (std::abs(best) > 0.1) {
            ++row.unmatched;
        } else {
            row.err.push_back(-best * 1000.0);
            if (first) row.first.push_back(-best * 1000.0);
        }
        auto d = drawn.find(c.object);
        if (d != drawn.end() && !d->second.empty()) {
            const float line = catchLine;
            const DrawnRecord* firstPast = nullptr;
            const DrawnRecord* nearest = nullptr;
            for (const DrawnRecord& r : d->second) {
                if (!firstPast && r.bottom <= line) firstPast = &r;
                if (!nearest || std::abs(r.bottom - line) < std::abs(nearest->bottom - line)) nearest = &r;
            }
            if (firstPast) row.lagFirst.push_back((frames[firstPast->frame].shown - wall) * 1000.0);
            // The frame shown nearest the crossing, of those that drew it near the line.
            const DrawnRecord* nearestInTime = nullptr;
            for (const DrawnRecord& r : d->second) {
                if (!nearestInTime || std::abs(frames[r.frame].shown - wall) <
                                          std::abs(frames[nearestInTime->frame].shown - wall)) {
                    nearestInTime = &r;
                }
            }
            if (nearest) {
                ++row.framed;
                row.nearestShown += nearest == nearestInTime ? 1 : 0;
                const FrameRecord& f = frames[nearest->frame];
                row.lagNearest.push_back((f.shown - wall) * 1000.0);
                row.forNearest.push_back((f.start + f.ahead - wall) * 1000.0);
                if (std::abs(f.shown - wall) > row.worstLag) {
                    row.worstLag = std::abs(f.shown - wall);
                    char text[512];
                    std::snprintf(text, sizeof text, "  %.2f: ", c.speed);
                    row.worst = text;
                    for (std::size_t k = nearest->frame > 1 ? nearest->frame - 2 : 0;
                         k < std::min(frames.size(), nearest->frame + 3); ++k) {
                        std::snprintf(text, sizeof text, "[%s start %+.2f for %+.2f shown %+.2f] ",
                                      k == nearest->frame ? "*" : "", 1000.0 * (frames[k].start - wall),
                                      1000.0 * (frames[k].start + frames[k].ahead - wall),
                                      1000.0 * (frames[k].shown - wall));
                        row.worst += text;
                    }
                }
            }
        }
    }

    double frameSum = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) frameSum += frames[i].start - frames[i - 1].start;
    const double frameMs = frames.size() > 1 ? 1000.0 * frameSum / static_cast<double>(frames.size() - 1) : 0;
    std::printf(
        "\nDevice: %d-frame buffers, %d held (%.1f ms from taking a buffer to hearing it); "
        "%ld buffers taken late; %zu frames of %.2f ms; %zu onsets, %d note objects\n",
        device->bufferFrames(), device->queued(), 1000.0 * device->bufferFrames() * device->queued() / RATE,
        device->lateBuffers(), frames.size(), frameMs, onsets.size(), objects);
    // Where the drawn lag comes from: uneven frames, or frames shown at
    // another moment than the one they were drawn for.
    {
        std::vector<double> gaps;
        std::vector<double> missed;  // shown minus drawn-for, ms
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (!frames[i].play || !frames[i - 1].play) continue;
            gaps.push_back(1000.0 * (frames[i].start - frames[i - 1].start));
            missed.push_back(1000.0 * (frames[i].shown - frames[i].start - frames[i].ahead));
        }
        std::printf(
            "Frames in play: %zu, gap mean %.2f p99 %.2f max %.2f ms; shown minus drawn-for mean %.2f "
            "p99|e| %.2f max|e| %.2f ms\n",
            gaps.size(), mean(gaps), quantileAbs(gaps, 0.99), quantileAbs(gaps, 1.0), mean(missed),
            quantileAbs(missed, 0.99), quantileAbs(missed, 1.0));
    }
    std::printf(
        "Crossing minus audible onset (ms, + = object late) and drawn-frame lag (ms, shown minus "
        "crossing)\n");
    std::printf("%5s %5s %8s %8s %8s %9s %9s | %9s %9s %9s %9s %6s\n", "speed", "n", "mean", "p99|e|",
                "max|e|", "1st-mean", "1st-max|e|", "lag-first", "lag-near", "max|near|", "max|for|",
                "right%");
    for (auto& [speed, r] : rows) {
        std::printf("%5.2f %5zu %8.2f %8.2f %8.2f %9.2f %9.2f | %9.2f %9.2f %9.2f %9.2f %6.1f%s\n", speed,
                    r.err.size(), mean(r.err), quantileAbs(r.err, 0.99), quantileAbs(r.err, 1.0),
                    mean(r.first), quantileAbs(r.first, 1.0), mean(r.lagFirst), mean(r.lagNearest),
                    quantileAbs(r.lagNearest, 1.0), quantileAbs(r.forNearest, 1.0),
                    r.framed ? 100.0 * r.nearestShown / r.framed : 0.0,
                    r.unmatched ? (" (" + std::to_string(r.unmatched) + " unmatched)").c_str() : "");
    }
    if (std::getenv("SYNC_WORST")) {
        std::printf(
            "The largest lag at each speed: the frames around it (ms from the crossing; * drew it "
            "nearest the line)\n");
        for (auto& [speed, r] : rows) std::printf("%s\n", r.worst.c_str());
    }
    return 0;
}
