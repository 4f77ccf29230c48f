#pragma once
// A whole game headless on a short test song: the packaged assets, plus a
// song of our own written into a temporary asset folder, started from the
// menu scene as a player would.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "menu/master.h"
#include "notes/shelf.h"
#include "player/catcher.h"
#include "save/data_manager.h"
#include "scenes/scenes.h"
#include "stage/play_observer.h"
#include "stage/stage.h"
#include "support/headless.h"
#include "support/wav_file.h"

namespace sc::test {

struct TestNote {
    float time;
    float duration = 0.1f;
    float velocity = 0.5f;
};

// A silent 16-bit mono WAV of the given length.
inline void writeWav(const std::filesystem::path& path, double seconds) {
    const int rate = 8000;
    const std::vector<std::int16_t> silence(static_cast<std::size_t>(seconds * rate), 0);
    writeWav16(path, silence, rate, 1);
}

inline std::string chartJson(const std::vector<TestNote>& notes, float bpm, int timeSignature,
                             float bpmBase = 0.0f) {
    Json track = Json::object();
    track["midiRange"] = {60, 72};
    track["midiMedian"] = 66;
    Json ns = Json::array();
    int i = 0;
    for (const auto& n : notes) {
        ns.push_back({{"name", "C4"},
                      {"time", n.time},
                      {"duration", n.duration},
                      {"velocity", n.velocity},
                      {"tick", i++ * 120},
                      {"midi", 60}});
    }
    track["notes"] = ns;
    Json j = {{"startTime", 0.0},
              {"bpm", bpm},
              {"bpm_base", bpmBase > 0 ? bpmBase : bpm},
              {"duration", 10.0},
              {"timeSignature", timeSignature},
              {"tracks", Json::array({track})}};
    return j.dump();
}

// A fresh asset folder: the packaged assets, plus the song "s_test" of the
// given notes.
inline std::filesystem::path assetsWithTestSong(const std::vector<TestNote>& notes, float bpm = 120.0f,
                                                int timeSignature = 4, float introOffset = 0.0f,
                                                double seconds = 30.0, float bpmBase = 0.0f) {
    const auto assets = freshTempDir("assets");
    const auto real = std::filesystem::path(SHELFCATS_ASSET_DIR);
    for (const char* d : {"skin", "stage", "UI", "data", "sfx"}) {
        std::filesystem::create_directory_symlink(real / d, assets / d);
    }
    std::filesystem::create_directories(assets / "song" / "s_test");
    std::filesystem::create_symlink(real / "song" / "s_happy_family.json",
                                    assets / "song" / "s_happy_family.json");
    std::filesystem::create_directory_symlink(real / "song" / "s_happy_family",
                                              assets / "song" / "s_happy_family");
    writeWav(assets / "song" / "s_test" / "audio.wav", seconds);
    std::ofstream(assets / "song" / "s_test" / "chart.json") << chartJson(notes, bpm, timeSignature, bpmBase);
    std::ofstream(assets / "song" / "s_test.json") << Json{
        {"audioClip", "song/s_test/audio"},
        {"tabJson", "song/s_test/chart"},
        {"introFillCountOffset", introOffset}}.dump();
    return assets;
}

class StageTest : public HeadlessTest {
protected:
    // Writes the test song "s_test" and starts the game on it.
    void startOn(const std::vector<TestNote>& notes, float bpm = 120.0f, int timeSignature = 4,
                 float introOffset = 0.0f, bool firstStart = false, int shelves = 1) {
        assets = assetsWithTestSong(notes, bpm, timeSignature, introOffset, 30.0, chartBpmBase);
        EngineConfig config;
        config.assetDir = assets;
        config.dataDir = dataDir;
        startEngine(config);
        if (beforeScenes) {
            beforeScenes(*engine);
        }
        Master::resetForTests();
        if (!firstStart) {
            SaveData d;
            d.showCartoon = false;
            d.birthYear = 2000;  // the age gate was answered
            d.birthMonth = 1;
            d.birthDay = 1;
            d.curSong = "s_test";
            d.items.push_back("s_test");
            ASSERT_TRUE(Files::writeTextAtomic(Files::dataFolder() / "mirou.json", d.toJsonText()));
        }
        scenes::registerAll();
        SceneManager::loadScene(scenes::MENU_SCENE);
        for (int i = 0; i < 600 && !Stage::current(); ++i) {
            frames(1);
        }
        ASSERT_NE(Stage::current(), nullptr);
        stage = Stage::current();
        if (shelves != 1) {
            stage->shelfCount = shelves;
            stage->updateStage(nullptr);
        }
    }

    void TearDown() override { Master::resetForTests(); }

    // Runs until the swipe-to-play control shows (after the set-up delay).
    void waitForSwipe() {
        for (int i = 0; i < 120 * 5 && !stage->swipeToPlay->activeInHierarchy(); ++i) {
            frames(1);
        }
        ASSERT_TRUE(stage->swipeToPlay->activeInHierarchy());
    }

    void swipe(float pixels = 200.0f) {
        const Vec2 from{270, 600};
        engine->controls().pointerPress(from);
        frames(1);
        engine->controls().pointerMove(from + Vec2{pixels, 0});
        frames(1);
        swipedAt = Time::time();  // the frame in which the swipe fired
        engine->controls().pointerRelease();
        frames(1);
    }

    // Runs frames until the condition holds or the seconds run out.
    bool runUntil(const std::function<bool()>& condition, double seconds) {
        const int n = static_cast<int>(seconds * 120);
        for (int i = 0; i < n; ++i) {
            if (condition()) {
                return true;
            }
            frames(1);
        }
        return condition();
    }

    Shelf& shelf(std::size_t i = 0) { return *stage->shelves.at(i); }
    std::string text(const Ref<Text>& t) { return t ? t->text() : "<none>"; }
    bool shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

    // Keeps the catcher under every note object (or away from all of them).
    void holdCatcherAt(float x) {
        stage->catcher->setDestination(x);
        stage->catcher->gameObject().setPosition({x, scenes::CATCHER_Y});
    }

    std::filesystem::path assets;
    // Set before startOn: a data folder to keep (empty: a fresh one), and a
    // step run on the new engine before the menu scene loads (services).
    std::filesystem::path dataDir;
    std::function<void(Engine&)> beforeScenes;
    // Set before startOn: the chart's base tempo (0: the same as its tempo).
    float chartBpmBase = 0.0f;
    Stage* stage = nullptr;
    PlayTally tally;  // what the play throws, catches and misses
    double swipedAt = 0.0;
};

}  // namespace sc::test
