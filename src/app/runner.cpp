/*
 * Plays the game without a person and reports how it went. runHeadless starts an engine on a given
 * or temporary data folder, loads the menu, waits for the stage, passes the first-start screens
 * and then steps the game frame by frame while a Bot steers. The play ends after the asked loops,
 * at game over, on a quit, at a chosen frame or at a time limit. A PlayReport listens meanwhile
 * and is copied into the RunResult at the end, which words itself as JSON or text. The parse
 * functions serve the command line and need no running play.
 */
#include "app/runner.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <unordered_map>

#include "app/bot.h"
#include "notes/falling.h"
#include "notes/floor.h"
#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "player/catcher.h"
#include "save/data_manager.h"
#include "scenes/scenes.h"
#include "services/default_services.h"
#include "stage/play_observer.h"
#include "stage/stage.h"

namespace sc {

namespace {

// Indexed by the kind number that the tallies use, and used as keys in the JSON output, so
// renaming one changes what readers of the JSON see. Index 0 is not printed.
constexpr const char* kKinds[5] = {"", "trail", "small", "big", "trailed"};

// What the runner hears of the play: the tally of throws, catches, misses
// and arrivals; in practice it forgives every miss, so the bot plays on for
// as many loops as asked.
class PlayReport : public PlayTally {
public:
    // The step callback holds this object's address, so the report must stay where it is until the
    // destructor removes the callback by the id kept in steps_.
    PlayReport(bool practice, int loops) : practice_(practice), loops_(loops) {
        steps_ = Physics::stepped().add([this] { ++physicsSteps; });
    }
    // In runHeadless the report is declared after the engine and so is destroyed first. The test
    // covers a report that outlives its engine, when there is nothing left to remove from.
    ~PlayReport() override {
        if (Engine::exists()) {
            Physics::stepped().remove(steps_);
        }
    }
    bool forgives(const Falling& /*object*/) const override { return practice_; }
    // The snapshot is taken once. With three loops asked, the first two calls return early, the
    // third fills last_, and a fourth would return again because 4 is not 3.
    void loopPlayed(float /*speed*/) override {
        // The play as it stood when the last loop's last object went: the
        // finish that follows waits on the leaderboard, which takes its own
        // time.
        if (++played_ != loops_) {
            return;
        }
        // Copied by value, because the counters go on while the finish waits. Without a stage or a
        // catcher the matching field keeps its default.
        last_.physicsSteps = physicsSteps;
        last_.caught = caughtByKind;
        if (Stage* s = Stage::current()) {
            last_.score = s->score();
        }
        if (GameObject* c = GameObject::findWithTag("catcher")) {
            last_.catcherX = c->position().x;
        }
    }

    long long physicsSteps = 0;

    // The recorded errors are in seconds and become milliseconds here. Mean, 99th percentile and
    // maximum use absolute values, so early and late arrivals do not cancel out. With no arrivals
    // these three keep their defaults.
    void fill(RunResult& r) const {
        r.loops = static_cast<int>(loopSpeeds.size());
        r.thrown = thrownByKind;
        r.caught = caughtByKind;
        r.missed = missedByKind;
        r.lastLoop = last_;
        std::vector<double> errs;
        for (double e : arrivalErrors) {
            errs.push_back(std::abs(e) * 1000.0);
        }
        r.arrivals = errs.size();
        if (!errs.empty()) {
            std::sort(errs.begin(), errs.end());
            double sum = 0;
            for (double e : errs) sum += e;
            r.arrivalMeanMs = sum / static_cast<double>(errs.size());
            // The nearest-rank percentile, which needs the sorted list. For 150 errors, 150 * 0.99
            // is 148.5, rounded up to 149, so index 148 is read. For a single error the rank is 1
            // and the index 0. The min keeps the index inside the list.
            r.arrivalP99Ms = errs[std::min(
                errs.size() - 1,
                static_cast<std::size_t>(std::ceil(static_cast<double>(errs.size()) * 0.99)) - 1)];
            r.arrivalMaxMs = errs.back();
        }
        // These keep their sign and the order in which they were recorded, unlike the sorted
        // absolute values above.
        for (double e : arrivalErrors) {
            r.arrivalErrorsMs.push_back(e * 1000.0);
        }
        r.arrivalSpeeds = arrivalSpeeds;
    }

private:
    bool practice_;
    int loops_;
    int played_ = 0;
    std::uint64_t steps_ = 0;
    RunResult::Moment last_;
};

// The reference is tested first, so an empty one counts as not shown.
bool shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

void chooseSong(const std::string& song, bool grant) {
    // As the song list would: save the choice with the stage-update flag.
    DataManager* dm = DataManager::Instance();
    if (!dm || song.empty()) {
        return;
    }
    SaveData d = dm->Load();
    // A song that is already current needs no save, and so raises no stage update.
    if (d.curSong == song) {
        return;
    }
    d.curSong = song;
    // The ownership test keeps a song from being listed twice. Without a grant, runHeadless has
    // already let checkSong refuse a song that is not owned.
    if (!d.owns(song) && grant) {
        d.items.push_back(song);
    }
    dm->Save(d, true);
}

// A folder of its own for a run without --data-dir, removed afterwards.
struct ScratchFolder {
    // Stays empty when the folder could not be made; runHeadless then reports an error, and the
    // destructor has nothing to remove.
    std::filesystem::path path;
    ScratchFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "shelfcats-run-XXXXXX").string();
        // mkdtemp makes the folder and overwrites the six X characters in place, hence the
        // writable buffer. The finished name is kept only on success.
        if (::mkdtemp(name.data())) {
            path = name;
        }
    }
    ~ScratchFolder() {
        if (!path.empty()) {
            std::error_code ec;
            // The error_code overload matters in a destructor: a file that cannot be removed must
            // not throw from here.
            std::filesystem::remove_all(path, ec);
        }
    }
};

// --song names a packaged song that this saved game may play; checked before
// anything is saved.
Status checkSong(const RunOptions& options, bool grant) {
    const std::string& id = options.song;
    if (id.empty()) {
        return Status::ok();
    }
    // The id must begin with "s_" and hold no slash, so that "song/" plus the id names an asset
    // directly in the song folder. Only then is the asset looked up.
    if (id.rfind("s_", 0) != 0 || id.find('/') != std::string::npos ||
        !Assets::resolve("song/" + id, {".json"})) {
        std::string ids;
        for (const std::string& known : catalogueSongIds()) {
            ids += (ids.empty() ? "" : ", ") + known;
        }
        return Status::error("--song: no song asset \"song/" + validUtf8(id) + "\"; the songs are " + ids);
    }
    if (!grant) {
        // Read straight from the file, because no scene is loaded yet when this runs. If the save
        // is missing or cannot be read, the default SaveData stands in, so ownership is judged as
        // for a new game.
        SaveData saved;
        if (auto text = Files::readText(DataManager::savePath(), Files::SAVE_FILE)) {
            if (auto read = SaveData::fromJsonText(text.value(), DataManager::savePath().string())) {
                saved = std::move(read).value();
            }
        }
        if (!saved.owns(id)) {
            return Status::error("--song: \"" + id + "\" is not owned in the saved game of " +
                                 Files::dataFolder().string() + " (--grant gives it)");
        }
    }
    return Status::ok();
}

}  // namespace

// Sets the probability only on success; after an error the caller's value is unchanged.
Result<RunOptions::Bot> parseBot(const std::string& text, double& probability) {
    if (text == "perfect") {
        probability = 1.0;
        return RunOptions::Bot::Perfect;
    }
    if (text == "none") {
        probability = 0.0;
        return RunOptions::Bot::None;
    }
    if (text.rfind("random:", 0) == 0) {
        const std::string number = text.substr(7);
        double p = 0.0;
        const char* end = number.data() + number.size();
        const auto [stop, ec] = std::from_chars(number.data(), end, p);
        // The whole text must be one number: "random:" has none, and "random:0.8x" stops before
        // the end. The finite test is needed because from_chars accepts "nan", which would slip
        // through the range test below, where both comparisons with it are false.
        if (number.empty() || ec != std::errc{} || stop != end || !std::isfinite(p)) {
            return Error{"--autoplay: \"" + validUtf8(text) + "\" needs a probability, as random:0.8"};
        }
        if (p < 0.0 || p > 1.0) {
            return Error{"--autoplay: the probability must lie between 0 and 1"};
        }
        probability = p;
        return RunOptions::Bot::Random;
    }
    return Error{"--autoplay: \"" + validUtf8(text) + "\" is not perfect, none or random:P"};
}

// For an unsigned type from_chars takes neither a sign nor a leading space, so "-1", "+1" and " 1"
// are refused, and a value of 2^64 or more comes back as out of range. Zero is accepted here;
// runHeadless gives the engine 1 in its place.
Result<std::uint64_t> parseSeed(const std::string& text) {
    std::uint64_t seed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, seed);
    if (text.empty() || ec != std::errc{} || stop != end) {
        return Error{"--seed: \"" + validUtf8(text) + "\" is not a whole number from 0 to " +
                     std::to_string(std::numeric_limits<std::uint64_t>::max())};
    }
    return seed;
}

// A missing or malformed catalogue gives an empty list, not an error, since the list only fills
// the help text and the message for an unknown song. Entries without a string id are skipped.
std::vector<std::string> catalogueSongIds() {
    std::vector<std::string> ids;
    auto catalogue = Assets::loadJson("data/data_song");
    if (!catalogue || !catalogue.value().is_object()) {
        return ids;
    }
    const Json& items = catalogue.value().value("items", Json::array());
    if (!items.is_array()) {
        return ids;
    }
    for (const Json& item : items) {
        if (item.is_object() && item.contains("id") && item["id"].is_string()) {
            ids.push_back(item["id"].get<std::string>());
        }
    }
    return ids;
}

// Trouble comes back in result.error. A return before the play starts leaves the tallies at their
// defaults, because report.fill runs only at the very end.
RunResult runHeadless(const RunOptions& options) {
    RunResult result;
    ScratchFolder scratch;  // outlives the engine
    EngineConfig config;
    config.headless = true;
    config.dataDir = options.dataDir;
    if (options.dataDir.empty()) {
        if (scratch.path.empty()) {
            result.error = "no temporary data folder could be made";
            return result;
        }
        config.dataDir = scratch.path;
    }
    // A temporary save is deleted after the run, so any packaged song may be added to it without
    // touching a player's game.
    const bool grant = options.grant || options.dataDir.empty();
    config.assetDir = options.assetDir;
    // Seeds 0 and 1 give the engine the same draws. A bot without a seed of its own still starts
    // from the unchanged option: 0 * 7919 + 17 is 17, while seed 1 gives 7936.
    config.seed = options.seed == 0 ? 1 : options.seed;
    // A log in the temporary folder would be deleted with it, so one is written only for a named
    // folder.
    config.logToFile = !options.dataDir.empty();
    Engine engine(config);
    if (Status song = checkSong(options, grant); !song) {
        result.error = song.message();
        result.song = options.song;
        return result;
    }
    // Runs before the default services are installed, so the caller can prepare the new engine
    // first; the screenshot mode opens its window here.
    if (options.onEngine) {
        options.onEngine(engine);
    }
    services::installDefaultServices(engine);
    scenes::registerAll();
    SceneManager::loadScene(scenes::MENU_SCENE);
    engine.runFrames(2);

    // Remembered because the saved coins are a running total: 120 before and 135 after are
    // reported as 15 earned.
    const int coinsBefore = DataManager::Instance() ? DataManager::Instance()->Load().coin : 0;
    Bot bot(engine, options);
    PlayReport report(options.practice, options.loops);

    // Wait for the stage, as a player waits for the swipe-to-play control.
    Stage* stage = nullptr;
    for (int i = 0; i < 120 * 10 && !stage; ++i) {
        engine.runFrames(1);
        stage = Stage::current();
    }
    if (!stage) {
        result.error = "the stage scene did not load";
        return result;
    }
    if (stage->play) {
        stage->play->speed = options.speed;
    }
    if (options.shelves > 0) {
        // The spacing below shrinks only when the shelves would not fit: eight shelves have seven
        // gaps, so at most 7 / 7 = 1.0 each. The inner max keeps a single shelf from dividing by
        // zero.
        stage->shelfCount = options.shelves;
        // Room on the wall for them all, above the catcher.
        stage->distanceBetweenShelves = std::min(stage->distanceBetweenShelves,
                                                 7.0f / static_cast<float>(std::max(1, options.shelves - 1)));
    }
    // A first start: the bot pages through the intro cartoon, then gives a
    // grown-up's birth date to the age gate, as a player would.
    for (int page = 0; page < 64 && GameObject::find("Cartoon"); ++page) {
        engine.runFrames(1);
        bot.tap(*GameObject::find("Cartoon"));
    }
    if (GameObject* gate = GameObject::find("AgeGate")) {
        if (GameObject* year = gate->findDescendant("Year"); year && year->getComponent<Dropdown>()) {
            year->getComponent<Dropdown>()->setValue(30);
        }
        if (GameObject* ok = gate->findDescendant("AgeOkButton")) {
            engine.runFrames(1);
            bot.tap(*ok);
        }
    }
    if (!options.song.empty() || options.shelves > 0) {
        chooseSong(options.song, grant);
        // The new shelf count needs the stage to be set up again. When a song is named too, this
        // is asked for only while the stage stands by.
        if (options.shelves > 0 && (options.song.empty() || stage->isStandby())) {
            stage->updateStage(nullptr);
        }
    }
    for (int i = 0; i < 120 * 10 && !shown(stage->swipeToPlay); ++i) {
        engine.runFrames(1);
        // Frames have already run before this loop, so an early frame number may have passed. With
        // >= such a run stops at the first check instead of missing its frame.
        if (options.stopAtFrame > 0 && Time::frameCount() >= options.stopAtFrame) {
            // A frame before the play: the menu and the stage being set up.
            if (options.atFrame) {
                options.atFrame(engine);
            }
            result.song = stage->saveData.curSong;
            return result;
        }
    }
    // The stage's own setup error is preferred, as it tells more than the fact that the wait ran
    // out.
    if (!shown(stage->swipeToPlay) || !stage->isStandby()) {
        result.error = stage->setupError.empty() ? "the stage never offered a play" : stage->setupError;
        result.song = stage->saveData.curSong;
        return result;
    }
    result.song = stage->saveData.curSong;
    // Estimates one loop from the last note of the first track, scaled by bpm_base / bpm, plus ten
    // seconds. A last note at 60 with bpm_base 120 and bpm 100 gives 72 + 10 = 82. Without notes a
    // loop counts as 60 seconds.
    double songSeconds =
        stage->tab && !stage->tab->tracks.empty() && !stage->tab->tracks[0].notes.empty()
            ? stage->tab->tracks[0].notes.back().time * stage->tab->bpm_base / stage->tab->bpm + 10.0
            : 60.0;
    // A given maxSeconds wins. Otherwise two loops of 82 seconds allow 2 * 82 + 60 = 224 seconds
    // before the play counts as stuck.
    const double limit =
        options.maxSeconds > 0.0 ? options.maxSeconds : songSeconds * std::max(1, options.loops) + 60.0;
    // The limit is measured on the engine's clock; the steady_clock time beside it is only
    // reported.
    const double startTime = Time::realtimeSinceStartup();
    const auto wallStart = std::chrono::steady_clock::now();
    report.physicsSteps = 0;  // the play's own, from the swipe on
    bot.swipe();

    int lastGeneration = -1;
    bool ended = false;
    while (!ended && Time::realtimeSinceStartup() - startTime < limit) {
        // Checked before the other endings, so the wanted frame is delivered even if the play
        // finishes on it. Marking the run as ended keeps it from being reported as a timeout.
        if (options.stopAtFrame > 0 && Time::frameCount() >= options.stopAtFrame) {
            if (options.atFrame) {
                options.atFrame(engine);
            }
            result.score = stage->score();
            result.lives = stage->life();
            ended = true;
            break;
        }
        // Records each playback speed once: later frames of the same generation change nothing,
        // and a new generation waits until the stage is playing.
        if (stage->playGeneration() != lastGeneration && stage->isPlaying()) {
            lastGeneration = stage->playGeneration();
            result.speeds.push_back(stage->playbackSpeed());
        }
        const int loopsDone = static_cast<int>(report.loopSpeeds.size());
        // A run that waits for a frame ignores game over and keeps stepping until that frame
        // comes.
        if (shown(stage->gameoverPanel) && options.stopAtFrame == 0) {
            // The pointer may still be down from steering. It is lifted first so that the tap on
            // the button is a press of its own.
            bot.release();
            result.score = stage->score();
            result.lives = std::max(stage->life(), 0);
            result.gameOver = true;
            if (GameObject* end = stage->gameoverPanel->findDescendant("End")) {
                bot.tap(*end);
            }
            ended = true;
            break;
        }
        // A quit (SIGTERM, SIGINT, a closed window) ends the play as its
        // end control does: the finish saves, then the run is over.
        if (loopsDone >= options.loops || engine.quitRequested()) {
            bot.release();
            result.score = stage->score();
            result.lives = stage->life();
            if (shown(stage->pauseButton)) {
                bot.tap(*stage->pauseButton);
            }
            // The pause button's tap should have opened this panel, whose end control finishes the
            // play. If the panel is not shown, the stage is told to finish directly, so the ending
            // does not depend on the menu.
            if (shown(stage->pausePanel)) {
                if (GameObject* end = stage->pausePanel->findDescendant("End")) {
                    bot.tap(*end);
                }
            } else {
                stage->finishGame();
            }
            ended = true;
            break;
        }
        // The swipe runs frames itself, so the loop can go round without stepping another, and the
        // clock still moves towards the limit.
        if (shown(stage->swipeToContinue)) {
            bot.release();
            bot.swipe();
            continue;
        }
        // Steering comes before the step, so the frame sees the pointer where the bot wants it.
        bot.steer();
        if (options.eachFrame) {
            options.eachFrame(engine);
        }
        engine.runFrames(1);
    }
    result.playWallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    result.playGameSeconds = Time::realtimeSinceStartup() - startTime;
    engine.runFrames(4);
    // No branch of the loop filled in the score and lives when time ran out, so they are read
    // here.
    if (!ended) {
        result.error = "the play did not end within " + std::to_string(static_cast<int>(limit)) + " s";
        result.score = stage->score();
        result.lives = stage->life();
    }
    result.coins = (DataManager::Instance() ? DataManager::Instance()->Load().coin : 0) - coinsBefore;
    result.gameSeconds = Time::time();
    report.fill(result);
    // An earlier error is kept, since it came first. The results of the play stay filled in beside
    // a save error.
    if (result.error.empty() && !DataManager::lastSaveError().empty()) {
        result.error = "the game could not be saved: " + DataManager::lastSaveError();
    }
    return result;
}

// The error key exists only after a failure, so a reader can test for its presence.
Json RunResult::toJson() const {
    auto kinds = [](const std::array<int, 5>& a) {
        Json j = Json::object();
        for (int k : {2, 3, 4, 1}) {
            j[kKinds[k]] = a[static_cast<std::size_t>(k)];
        }
        return j;
    };
    Json j = Json::object();
    j["song"] = song;
    j["loops"] = loops;
    j["speeds"] = speeds;
    j["score"] = score;
    j["coins"] = coins;
    j["lives"] = lives;
    j["gameOver"] = gameOver;
    j["thrown"] = kinds(thrown);
    j["caught"] = kinds(caught);
    j["missed"] = kinds(missed);
    j["arrivalMs"] = {{"mean", arrivalMeanMs}, {"p99", arrivalP99Ms}, {"max", arrivalMaxMs}};
    if (!error.empty()) {
        j["error"] = error;
    }
    return j;
}

std::string RunResult::summary() const {
    std::ostringstream s;
    if (!error.empty()) {
        // One line: nothing was played, so there is nothing else to tell.
        s << "The play could not run: " << error << "\n";
        return s.str();
    }
    s << "Song " << song << ": " << loops << (loops == 1 ? " loop" : " loops") << " played";
    if (!speeds.empty()) {
        s << " at speed";
        for (std::size_t i = 0; i < speeds.size(); ++i) {
            s << (i == 0 ? " " : ", ") << speeds[i];
        }
    }
    s << (gameOver ? "; the play ended at game over (no lives left)" : "") << ".\n";
    s << "Points: " << score << " (one for every object caught). Coins earned: " << coins
      << " (four points make a coin, banked at the end of each loop). Lives left: " << lives << " of 3.\n";
    s << "Objects by kind       thrown  caught  missed  cleared\n";
    constexpr std::pair<int, const char*> rows[] = {
        {2, "small"}, {3, "big"}, {4, "long note"}, {1, "trail pieces"}};
    for (const auto& [k, name] : rows) {
        const auto i = static_cast<std::size_t>(k);
        // Example: 50 thrown, 44 caught and 2 missed leave 4 cleared. The max keeps the column
        // from going negative.
        const int cleared = std::max(0, thrown[i] - caught[i] - missed[i]);
        // A usual row takes 54 characters, and 69 if all four numbers need 11, so the buffer has
        // room. A much longer name would be cut off by snprintf, not overrun it.
        char line[96];
        std::snprintf(line, sizeof line, "  %-18s %7d %7d %7d %8d\n", name, thrown[i], caught[i], missed[i],
                      cleared);
        s << line;
    }
    s << "A missed object costs a life, except trail pieces, which cost none. Objects still\n"
         "falling when a miss clears the field, or when the play ends, count as cleared.\n";
    // Without arrivals the figures were never computed, so the sentence is left out.
    if (arrivals > 0) {
        s << "On the beat: objects crossed the catch line on average " << arrivalMeanMs
          << " ms from their note in the song (99% within " << arrivalP99Ms << " ms, worst " << arrivalMaxMs
          << " ms; " << arrivals << " objects).\n";
    }
    return s.str();
}

}  // namespace sc
