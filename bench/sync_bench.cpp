// On the beat, measured from outside: a real play in the window loop, its
// sound taken by a device of our own on a steady real-time clock and
// recorded. The onsets of the notes are found in the recording; every note
// object's crossing of the catch line is set against the onset the player
// hears, and against the frames that show it. Nothing here reads where the
// game thinks the song is.
//
// The song is the chart's own (the first 20 s of "s_happy_family"), or with
// --clicks a click track made from a chart of the game ("s_teacup_waltz"):
// one short click on every note, so each onset is sharp. It runs nine loops,
// speeds 1.0 to 3.0, in about three minutes of real time.
//
// With a real song it also hears everything between the chart's notes (the
// drums, the hats: the song's own strong onsets) and sets each against the
// same song stretched offline by SoundTouch, whole, at the same speed (see
// sync_audio.h); and how the song's opening and the tails before its notes
// come out. --direct does that for the mixer alone, driven without a play
// or a device, on a line known exactly: quick, and the same on any machine.
//
// With --seconds-of-chart 12 the play takes about a minute and a half.
// Besides the lag, it prints how even the frames come and how far from the
// moment they were drawn for they are shown; SYNC_WORST=1 prints the frames
// around the largest lag at each speed, SYNC_DUMP=/tmp/x the recording.
//
//   build/bin/bench_sync [--song ID | --clicks] [--seconds-of-chart S] [--window] [--direct]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <unordered_map>

#include <unistd.h>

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
#include "sync_audio.h"

namespace fs = std::filesystem;
using namespace sc;

namespace {

constexpr int RATE = 44100;
constexpr const char* CLICK_SONG = "s_teacup_waltz";
constexpr const char* REAL_SONG = "s_happy_family";
constexpr int LOOPS = 9;  // speeds 1.0 to 3.0

void writeWav(const fs::path& file, const std::vector<float>& mono) {
    std::vector<std::int16_t> pcm(mono.size());
    std::transform(mono.begin(), mono.end(), pcm.begin(), [](float v) {
        return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    });
    test::writeWav16(file, pcm, RATE, 1);
}

// The game's assets with the song's chart cut to its first seconds, and
// with clicks its audio replaced by a click on every note kept.
fs::path makeAssets(const fs::path& root, const std::string& song, double chartSeconds, bool clicks) {
    const fs::path real = SHELFCATS_ASSET_DIR;
    fs::remove_all(root);
    fs::create_directories(root / "song" / song);
    for (const auto& e : fs::directory_iterator(real)) {
        if (e.path().filename() != "song") {
            fs::create_directory_symlink(e.path(), root / e.path().filename());
        }
    }
    for (const auto& e : fs::directory_iterator(real / "song")) {
        if (e.path().filename() != song) {
            fs::create_symlink(e.path(), root / "song" / e.path().filename());
        }
    }
    std::ifstream in(real / "song" / song / "chart.json");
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
    std::ofstream(root / "song" / song / "chart.json") << chart.dump();
    if (!clicks) {
        for (const auto& e : fs::directory_iterator(real / "song" / song)) {
            if (e.path().filename() != "chart.json") {
                fs::create_symlink(e.path(), root / "song" / song / e.path().filename());
            }
        }
        return root;
    }
    std::vector<float> audio(static_cast<std::size_t>((chartSeconds + 2.0) * RATE), 0.0f);
    for (double t : times) {
        const auto at = static_cast<std::size_t>(std::lround(t * RATE));
        for (std::size_t i = 0; i < 90 && at + i < audio.size(); ++i) {
            audio[at + i] = 0.7f * static_cast<float>(std::cos(2.0 * std::numbers::pi * 3000.0 * i / RATE) *
                                                      std::exp(-static_cast<double>(i) / 25.0));
        }
    }
    writeWav(root / "song" / song / "audio.wav", audio);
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

// The song of a chart as the benchmark hears it: its audio whole, its notes
// (song seconds, as the stage hands them to its audio source) up to `upTo`.
struct LoadedSong {
    AudioClip clip;
    std::vector<float> interleaved;
    bench::HeardSong heard;
};

std::optional<LoadedSong> loadSong(const std::string& id, double upTo) {
    const fs::path dir = fs::path(SHELFCATS_ASSET_DIR) / "song" / id;
    Result<AudioClip> clip = AudioClip::load("song/" + id + "/audio");  // from the engine's assets
    std::ifstream in(dir / "chart.json");
    if (!clip || !in) {
        std::fprintf(stderr, "bench_sync: no song %s: %s\n", id.c_str(), clip.error().c_str());
        return std::nullopt;
    }
    const Json chart = Json::parse(in);
    const double factor = chart["bpm_base"].get<double>() / chart["bpm"].get<double>();
    std::vector<double> notes;
    for (const auto& n : chart["tracks"][0]["notes"]) {
        if (n["time"].get<double>() < upTo) notes.push_back(n["time"].get<double>() * factor);
    }
    LoadedSong s;
    s.clip = clip.value();
    const int ch = s.clip.channels();
    const std::vector<std::int16_t>& pcm = s.clip.pcm();
    s.interleaved.resize(pcm.size());
    std::vector<float> mono(pcm.size() / static_cast<std::size_t>(ch), 0.0f);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        s.interleaved[i] = pcm[i] * AudioClip::PCM_SCALE;
        mono[i / static_cast<std::size_t>(ch)] += s.interleaved[i] / static_cast<float>(ch);
    }
    s.heard = bench::hearSong(std::move(mono), std::move(notes), upTo);
    return s;
}

struct SpeedRendition {
    float speed;
    bench::Rendition heard;
};

std::vector<double> finite(const std::vector<double>& v) {
    std::vector<double> f;
    for (double x : v)
        if (std::isfinite(x)) f.push_back(x);
    return f;
}

// Side by side per speed: the game's rendition of the song and the song
// stretched offline, whole, by SoundTouch at the same speed (its constant
// lag taken out, as a player would set it with the audio offset).
void printSongTables(const LoadedSong& song, const std::vector<SpeedRendition>& ours, double upTo) {
    const bench::HeardSong& h = song.heard;
    std::size_t offBeats = 0;
    for (bool n : h.onNote) offBeats += n ? 0 : 1;
    std::printf(
        "\nThe song heard against SoundTouch offline over the whole song at the same speed: %zu strong "
        "onsets in the first %.0f s, %zu off the chart's %zu notes\n",
        h.events.size(), upTo, offBeats, h.notes.size());
    std::printf(
        "Heard minus due, ms (+ = late). off: the offline stretch, its constant lag taken out; d: ours - "
        "off, "
        "onset by onset; ratio: p50|e| ours / off\n");
    std::printf("%5s %7s | %5s %6s %6s %6s | %5s %6s %6s %6s | %6s %6s %6s | %6s %6s %6s\n", "speed",
                "lag-off", "notes", "mean", "p99|e|", "off-99", "beats", "mean", "p50|e|", "p90|e|", "off-mn",
                "off-50", "off-90", "d-mean", "d-p50", "ratio");
    struct Later {
        float speed;
        bench::Rendition off;
        const bench::Rendition* ours;
    };
    std::vector<Later> later;
    for (const SpeedRendition& r : ours) {
        const std::vector<float> stretched =
            bench::offlineStretch(song.interleaved, song.clip.channels(), r.speed);
        const std::vector<float> curve = bench::onsetCurve(stretched);
        const double lag = bench::offlineLag(h, curve, r.speed, upTo);
        bench::Rendition off = bench::hearRendition(h, stretched, curve, lag, r.speed, upTo);
        if (std::getenv("SYNC_EVENTS")) {
            for (std::size_t i = 0; i < h.events.size(); ++i) {
                std::printf("  %.2f %c %8.3f ours %7.2f off %7.2f\n", r.speed, h.onNote[i] ? 'N' : '.',
                            h.events[i], r.heard.eventErr[i], off.eventErr[i]);
            }
        }
        std::vector<double> bo, bf, d;
        for (std::size_t i = 0; i < h.events.size(); ++i) {
            if (h.onNote[i]) continue;
            if (std::isfinite(r.heard.eventErr[i])) bo.push_back(r.heard.eventErr[i]);
            if (std::isfinite(off.eventErr[i])) bf.push_back(off.eventErr[i]);
            if (std::isfinite(r.heard.eventErr[i]) && std::isfinite(off.eventErr[i])) {
                d.push_back(r.heard.eventErr[i] - off.eventErr[i]);
            }
        }
        const std::vector<double> notes = finite(r.heard.noteErr);
        const double p50Off = quantileAbs(bf, 0.5);
        std::printf(
            "%5.2f %7.2f | %5zu %6.2f %6.2f %6.2f | %5zu %6.2f %6.2f %6.2f | %6.2f %6.2f %6.2f | %6.2f %6.2f "
            "%6s\n",
            r.speed, 1000.0 * lag, notes.size(), mean(notes), quantileAbs(notes, 0.99),
            quantileAbs(finite(off.noteErr), 0.99), bo.size(), mean(bo), quantileAbs(bo, 0.5),
            quantileAbs(bo, 0.9), mean(bf), p50Off, quantileAbs(bf, 0.9), mean(d), quantileAbs(d, 0.5),
            p50Off > 0.05 ? std::to_string(quantileAbs(bo, 0.5) / p50Off).substr(0, 5).c_str() : "-");
        std::fflush(stdout);
        later.push_back({r.speed, std::move(off), &r.heard});
    }
    std::printf(
        "\nThe opening (first sound heard minus its due moment, ms; level of its first 20 ms against the "
        "song's, dB) and the tails before notes (how far the sound falls in the 1.4 ms before each note "
        "against "
        "the 3.5 ms before, dB)\n");
    std::printf("%5s | %8s %8s %8s %8s | %7s %8s %8s %6s %8s %6s\n", "speed", "open-ms", "open-dB", "off-ms",
                "off-dB", "notes/s", "cut-p99", "cut-max", ">3dB", "off-p99", ">3dB");
    for (const Later& l : later) {
        auto over3 = [](const std::vector<double>& v) {
            return std::count_if(v.begin(), v.end(), [](double x) { return x > 3.0; });
        };
        double notesPerSecond = 0.0;
        if (h.notes.size() > 1) {
            notesPerSecond =
                static_cast<double>(h.notes.size() - 1) / (h.notes.back() - h.notes.front()) * l.speed;
        }
        std::printf("%5.2f | %8.2f %8.2f %8.2f %8.2f | %7.1f %8.2f %8.2f %6ld %8.2f %6ld\n", l.speed,
                    l.ours->openingMs, l.ours->openingDb, l.off.openingMs, l.off.openingDb, notesPerSecond,
                    quantileAbs(l.ours->tailDb, 0.99), quantileAbs(l.ours->tailDb, 1.0),
                    over3(l.ours->tailDb), quantileAbs(l.off.tailDb, 0.99), over3(l.off.tailDb));
    }
}

// The mixer alone, without a play or a device: the song played from a
// delayed start at each speed with the chart's notes as its onsets, mixed
// in device-sized buffers, so the line is known to the frame.
int directRun(const std::string& id, double upTo) {
    EngineConfig config;
    config.assetDir = SHELFCATS_ASSET_DIR;
    config.headless = true;
    config.logToFile = false;
    config.dataDir =
        fs::temp_directory_path() / ("shelfcats-bench-sync-direct-" + std::to_string(::getpid()));
    config.seed = 1;
    Engine engine(config);
    std::optional<LoadedSong> song = loadSong(id, upTo);
    if (!song) return 1;
    Scene& scene = SceneManager::createScene("bench");
    detail::Mixer mixer;
    mixer.install();
    constexpr double LEAD = 0.5;  // seconds of silence before the song
    constexpr int BUFFER = 512;
    std::printf("bench_sync --direct: the mixer alone, the first %.0f s of %s at speeds 1.0 to 3.0\n", upTo,
                id.c_str());
    std::vector<SpeedRendition> renditions;
    for (int k = 0; k < LOOPS; ++k) {
        const float speed = 1.0f + 0.25f * static_cast<float>(k);
        AudioSource& s = scene.createObject("song").addComponent<AudioSource>();
        s.setClip(song->clip);
        s.pitch = speed;
        s.outputGroup = std::make_shared<AudioMixerGroup>("song");
        s.outputGroup->setPitchShift(1.0f / speed);
        s.setOnsets(song->heard.notes);
        s.playDelayed(LEAD);
        const auto total = static_cast<std::size_t>((LEAD + (upTo + 1.0) / speed) * RATE);
        std::vector<float> mono;
        std::vector<float> buf(BUFFER * detail::Mixer::CHANNELS);
        while (mono.size() < total) {
            mixer.mix(buf.data(), BUFFER);
            for (int i = 0; i < BUFFER; ++i) mono.push_back(0.5f * (buf[i * 2] + buf[i * 2 + 1]));
        }
        if (const char* dump = std::getenv("SYNC_DUMP")) {
            char name[64];
            std::snprintf(name, sizeof name, "-%.2f.wav", speed);
            writeWav(std::string(dump) + name, mono);
            writeWav(std::string(dump) + "-offline" + name,
                     bench::offlineStretch(song->interleaved, song->clip.channels(), speed));
        }
        renditions.push_back(
            {speed, bench::hearRendition(song->heard, mono, bench::onsetCurve(mono), LEAD, speed, upTo)});
        s.gameObject().destroy();
        engine.runFrames(1);
    }
    printSongTables(*song, renditions, upTo);
    fs::remove_all(config.dataDir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    double chartSeconds = 20.0;
    bool window = false;
    bool clicks = false;
    bool direct = false;
    std::string song = REAL_SONG;
    fs::path work = fs::temp_directory_path() / ("shelfcats-bench-sync-" + std::to_string(::getpid()));
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds-of-chart") && i + 1 < argc) {
            chartSeconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--window")) {
            window = true;
        } else if (!std::strcmp(argv[i], "--clicks")) {
            clicks = true;
        } else if (!std::strcmp(argv[i], "--direct")) {
            direct = true;
        } else if (!std::strcmp(argv[i], "--song") && i + 1 < argc) {
            song = argv[++i];
        } else if (!std::strcmp(argv[i], "--work") && i + 1 < argc) {
            work = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: bench_sync [--song ID | --clicks] [--seconds-of-chart S] [--window] [--direct] "
                "[--work DIR]\n");
            return 2;
        }
    }
    if (clicks) song = CLICK_SONG;
    if (direct) return directRun(song, chartSeconds);
    const fs::path assets = makeAssets(work / "assets", song, chartSeconds, clicks);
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
        d.curSong = song;
        d.isSoundAvailable = false;  // only the song is heard
        if (!d.owns(song)) d.items.push_back(song);
        if (Status s = Files::writeTextAtomic(Files::dataFolder() / "mirou.json", d.toJsonText()); !s) {
            std::fprintf(stderr, "bench_sync: %s\n", s.message().c_str());
            return 1;
        }
    }
    scenes::registerAll();
    SceneManager::loadScene(scenes::MENU_SCENE);

    std::vector<FrameRecord> frames;
    std::unordered_map<std::uint64_t, std::vector<DrawnRecord>> drawn;
    std::unordered_map<std::uint64_t, double> noteOf;  // song seconds of each note object's note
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
                    if (d.curSong != song) {
                        d.curSong = song;
                        if (!d.owns(song)) d.items.push_back(song);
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
                    noteOf[o->id()] = *f->dueAt;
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
    std::printf("bench_sync: playing %d loops of the first %.0f s of %s's chart%s...\n", LOOPS, chartSeconds,
                song.c_str(), clicks ? " as clicks" : "");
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
    std::vector<double> onsets = clicks ? findOnsets(rec) : std::vector<double>{};
    for (double& t : onsets) t += heardFrom;  // loop clock seconds at which each is heard
    std::vector<float> recMono(rec.size() / 2);
    for (std::size_t i = 0; i < recMono.size(); ++i) recMono[i] = 0.5f * (rec[i * 2] + rec[i * 2 + 1]);
    const std::vector<float> recCurve = clicks ? std::vector<float>{} : bench::onsetCurve(recMono);
    std::optional<LoadedSong> loaded;
    const bench::HeardSong* heardSong = nullptr;
    if (!clicks) {
        loaded = loadSong(song, chartSeconds);
        if (!loaded) return 1;
        heardSong = &loaded->heard;
    }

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
    std::map<float, std::vector<double>> lineStarts;  // per speed: recording seconds of the song's start
    float lastSpeed = -1.0f;
    int objects = 0;
    for (const auto& c : tally.crossings) {
        ++objects;
        Row& row = rows[c.speed];
        const bool first = c.speed != lastSpeed;
        lastSpeed = c.speed;
        const double wall = wallOf(c.gameTime);
        double best = 1e9;
        if (clicks) {
            auto it = std::lower_bound(onsets.begin(), onsets.end(), wall);
            if (it != onsets.end()) best = *it - wall;
            if (it != onsets.begin() && std::abs(*(it - 1) - wall) < std::abs(best)) best = *(it - 1) - wall;
        } else if (auto note = noteOf.find(c.object); note != noteOf.end()) {
            // The note's own sound, found in the recording near the crossing.
            const double h = bench::heardAt(heardSong->curve, note->second, recCurve, wall - heardFrom, 0.03);
            if (std::isfinite(h)) best = h + heardFrom - wall;
            // The loop's line: where the game puts the song's start.
            lineStarts[c.speed].push_back(wall - heardFrom - note->second / c.speed);
        }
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
    std::printf("%5s %5s %8s %8s %8s %9s %9s | %9s %9s %9s %9s %9s %6s\n", "speed", "n", "mean", "p99|e|",
                "max|e|", "1st-mean", "1st-max|e|", "lag-first", "lag-near", "p99|near|", "max|near|",
                "max|for|", "right%");
    std::vector<double> allNearest;
    for (auto& [speed, r] : rows) {
        allNearest.insert(allNearest.end(), r.lagNearest.begin(), r.lagNearest.end());
        std::printf("%5.2f %5zu %8.2f %8.2f %8.2f %9.2f %9.2f | %9.2f %9.2f %9.2f %9.2f %9.2f %6.1f%s\n",
                    speed, r.err.size(), mean(r.err), quantileAbs(r.err, 0.99), quantileAbs(r.err, 1.0),
                    mean(r.first), quantileAbs(r.first, 1.0), mean(r.lagFirst), mean(r.lagNearest),
                    quantileAbs(r.lagNearest, 0.99), quantileAbs(r.lagNearest, 1.0),
                    quantileAbs(r.forNearest, 1.0), r.framed ? 100.0 * r.nearestShown / r.framed : 0.0,
                    r.unmatched ? (" (" + std::to_string(r.unmatched) + " unmatched)").c_str() : "");
    }
    std::printf(
        "The frame shown nearest each crossing: p99 %.2f ms from it, against half a frame %.2f ms (%.2fx)\n",
        quantileAbs(allNearest, 0.99), frameMs / 2.0,
        frameMs > 0 ? quantileAbs(allNearest, 0.99) / (frameMs / 2.0) : 0.0);
    if (heardSong) {
        std::vector<SpeedRendition> renditions;
        for (auto& [speed, starts] : lineStarts) {
            std::nth_element(starts.begin(), starts.begin() + static_cast<long>(starts.size() / 2),
                             starts.end());
            renditions.push_back(
                {speed, bench::hearRendition(*heardSong, recMono, recCurve, starts[starts.size() / 2], speed,
                                             chartSeconds)});
        }
        printSongTables(*loaded, renditions, chartSeconds);
    }
    if (std::getenv("SYNC_WORST")) {
        std::printf(
            "The largest lag at each speed: the frames around it (ms from the crossing; * drew it "
            "nearest the line)\n");
        for (auto& [speed, r] : rows) std::printf("%s\n", r.worst.c_str());
    }
    return 0;
}
