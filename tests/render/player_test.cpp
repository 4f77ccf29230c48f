// The game as a player meets it: the real window loop on SDL's offscreen
// video driver with the dummy sound device open, so the mixer, its voices
// and the song clock run as they do with a sound card. The player's hands
// are SDL events pushed into the window's queue, and every prompt and panel
// is checked on the drawn frame: the stage must stay in sight behind them.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "notes/thrower.h"
#include "platform/engine.h"
#include "platform/window.h"
#include "render/render_support.h"
#include "scenes/scenes.h"
#include "stage/stage.h"

namespace sc {
namespace {

// --- the player's hands -------------------------------------------------------------

void push(SDL_Event e) { SDL_PushEvent(&e); }

void mouse(Uint32 type, Vec2 at) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<int>(at.x);
    e.button.y = static_cast<int>(at.y);
    push(e);
}

void motion(Vec2 at) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = static_cast<int>(at.x);
    e.motion.y = static_cast<int>(at.y);
    push(e);
}

void key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = k;
    push(e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    push(e);
}

// Screen pixels of a widget's centre.
Vec2 screenOf(const GameObject& widget) {
    for (const GameObject* o = &widget; o; o = o->parent()) {
        if (const auto* c = o->getComponent<Canvas>()) {
            return c->toScreen(widget.position());
        }
    }
    return {};
}

bool shown(const GameObject* o) { return o && o->activeInHierarchy(); }

// --- what the player sees ----------------------------------------------------------

std::vector<GameObject*> throwers() {
    std::vector<GameObject*> found;
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (!o.activeInHierarchy()) {
            return;
        }
        if (o.getComponent<Thrower>()) {
            found.push_back(&o);
        }
        for (std::size_t i = 0; i < o.childCount(); ++i) {
            walk(o.child(i));
        }
    };
    for (int s = 0; s < SceneManager::sceneCount(); ++s) {
        Scene* scene = SceneManager::sceneAt(s);
        for (std::size_t r = 0; r < scene->rootCount(); ++r) {
            walk(scene->root(r));
        }
    }
    return found;
}

float distance(Color a, Color b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A frame the player could look at, with what it must show.
struct Look {
    std::string when;
    Pixels pixels;
    std::vector<Vec2> throwers;  // screen pixels of each thrower
};

// What the player did and saw; it outlives the game's world.
struct Seen {
    std::vector<std::string> steps;  // what was done, for a failure's message
    std::vector<Look> looks;
    Pixels bare;  // the stage before any prompt was shown
    bool finished = false;
    bool soundDevice = false;
    double songAdvance = 0.0;  // song seconds heard over the measured stretch
    double gameAdvance = 0.0;  // game seconds over the same stretch
    int misses = 0;
};

// The script of a player's first minute, run by the window's own loop.
class PlayerHands : public Component {
public:
    std::filesystem::path shots;
    Seen* seen = nullptr;
    double deadline = 0.0;  // real seconds: nobody waits forever on a broken build

protected:
    void start() override { startBackgroundRoutine(script()); }
    void update() override {
        if (Time::realtimeSinceStartup() > deadline) {
            ADD_FAILURE() << "the play did not finish in time";
            quit();
        }
    }

private:
    // Waits for a condition for at most the given real seconds.
    Routine until(std::function<bool()> condition, double seconds, std::string what) {
        const double end = Time::realtimeSinceStartup() + seconds;
        while (!condition()) {
            if (Time::realtimeSinceStartup() > end) {
                ADD_FAILURE() << "waited " << seconds << " s in vain for " << what << " (after "
                              << (seen->steps.empty() ? "nothing" : seen->steps.back()) << ")";
                failed_ = true;
                co_return;
            }
            co_await nextFrame();
        }
        seen->steps.push_back(what);
    }

    Routine click(const GameObject& widget) {
        const Vec2 at = screenOf(widget);
        mouse(SDL_MOUSEBUTTONDOWN, at);
        co_await nextFrame();
        co_await nextFrame();
        mouse(SDL_MOUSEBUTTONUP, at);
        co_await nextFrame();
        co_await nextFrame();
    }

    Routine swipe() {
        release();
        const Vec2 from{150.0f, 620.0f};
        mouse(SDL_MOUSEBUTTONDOWN, from);
        co_await nextFrame();
        for (int i = 1; i <= 6; ++i) {
            motion(from + Vec2{45.0f * i, 0.0f});
            co_await nextFrame();
        }
        mouse(SDL_MOUSEBUTTONUP, from + Vec2{270.0f, 0.0f});
        co_await nextFrame();
    }

    // Holds the finger down at a screen x, low on the screen.
    void hold(float x) {
        const Vec2 at{std::clamp(x, 5.0f, 535.0f), 760.0f};
        if (!holding_) {
            mouse(SDL_MOUSEBUTTONDOWN, at);
            holding_ = true;
        } else {
            motion(at);
        }
    }

    void release() {
        if (holding_) {
            mouse(SDL_MOUSEBUTTONUP, {270.0f, 760.0f});
            holding_ = false;
        }
    }

    // Heads for the lowest object still above the catcher.
    void steer() {
        Camera* cam = Camera::main();
        GameObject* lowest = nullptr;
        for (GameObject* o : GameObject::findAllWithTag("falling")) {
            if (o->position().y > scenes::CATCH_LINE_Y &&
                (!lowest || o->position().y < lowest->position().y)) {
                lowest = o;
            }
        }
        if (cam && lowest) {
            hold(cam->worldToScreen(lowest->position()).x);
        }
    }

    Routine look(std::string when) {
        co_await nextFrame();
        Look l;
        l.when = when;
        auto p = Window::capture(Engine::current());
        if (!p) {
            ADD_FAILURE() << when << ": " << p.error();
            failed_ = true;
            co_return;
        }
        l.pixels = std::move(p).value();
        if (Camera* cam = Camera::main()) {
            for (GameObject* t : throwers()) {
                l.throwers.push_back(cam->worldToScreen(t->position()));
            }
        }
        if (!shots.empty()) {
            Window::saveScreenshot(Engine::current(), shots / (when + ".png"));
        }
        seen->looks.push_back(std::move(l));
    }

    Routine script() {
        seen->soundDevice = Window::hasAudioDevice(Engine::current());
        // The first start greets the player with the intro cartoon to tap
        // through, then asks for a birth date.
        co_await until([] { return GameObject::find("Cartoon") != nullptr; }, 10, "the intro cartoon");
        if (failed_) co_return quit();
        for (int page = 0; page < 20 && GameObject::find("Cartoon"); ++page) {
            co_await nextFrame();
            co_await click(*GameObject::find("Cartoon"));
        }
        if (GameObject* gate = GameObject::find("AgeGate")) {
            if (GameObject* ok = gate->findDescendant("AgeOkButton")) {
                co_await click(*ok);
            }
        }
        co_await until([] { return Stage::current() && Stage::current()->catcher; }, 10, "the stage scene");
        if (failed_) co_return quit();
        Stage* stage = Stage::current();
        // The stage alone, before its prompt: what every later frame is held to.
        co_await until([] { return !throwers().empty(); }, 10, "the throwers on their shelf");
        if (failed_) co_return quit();
        // Once the menu's curtain has lifted off it.
        co_await until(
            [] {
                const GameObject* curtain = GameObject::find("Curtain");
                const Image* cover = curtain ? curtain->getComponent<Image>() : nullptr;
                return !cover || cover->color.a <= 0.0f;
            },
            10, "the curtain to lift");
        if (failed_) co_return quit();
        co_await look("bare stage");
        if (!seen->looks.empty()) {
            seen->bare = seen->looks.back().pixels;
            seen->looks.pop_back();
        }
        co_await until([stage] { return shown(stage->swipeToPlay.get()) && stage->isStandby(); }, 10,
                       "swipe to play");
        if (failed_) co_return quit();
        co_await waitRealtime(0.6);  // the hint has faded in
        co_await look("standby");

        co_await swipe();
        co_await until([stage] { return stage->isPlaying(); }, 5, "the play to start");
        if (failed_) co_return quit();
        co_await until([stage] { return !stage->countdownUI->text().empty(); }, 5, "the count-in");
        if (failed_) co_return quit();
        co_await look("count-in");
        co_await until([stage] { return stage->audioSource->isPlaying(); }, 10, "the song");
        if (failed_) co_return quit();

        // Ten seconds of play, steering under the objects; the song heard
        // from the sound device keeps pace with the game.
        // Measured over the stretches of running play between freezes.
        double song0 = stage->audioSource->time();
        double game0 = Time::time();
        const double until10 = Time::realtimeSinceStartup() + 10.0;
        while (Time::realtimeSinceStartup() < until10) {
            if (shown(stage->swipeToContinue.get())) {
                // Missed one on the way: that is the freeze, and a swipe goes on.
                ++seen->misses;
                seen->songAdvance += stage->audioSource->time() - song0;
                seen->gameAdvance += Time::time() - game0;
                co_await waitRealtime(0.5);
                co_await look("freeze");
                co_await swipe();
                co_await until([stage] { return !shown(stage->swipeToContinue.get()); }, 3,
                               "a swipe to go on");
                if (failed_) co_return quit();
                song0 = stage->audioSource->time();
                game0 = Time::time();
                continue;
            }
            steer();
            co_await nextFrame();
        }
        seen->songAdvance += stage->audioSource->time() - song0;
        seen->gameAdvance += Time::time() - game0;
        seen->steps.push_back("ten seconds of play");

        // Pause by the back key and resume by it; pause by the button and
        // resume by the panel's button.
        release();
        co_await nextFrame();
        key(SDLK_ESCAPE);
        co_await until([stage] { return stage->gamePaused() && shown(stage->pausePanel.get()); }, 3,
                       "Escape to pause");
        if (failed_) co_return quit();
        co_await waitRealtime(0.3);
        co_await look("pause");
        key(SDLK_ESCAPE);
        co_await until([stage] { return !stage->gamePaused(); }, 3, "Escape to resume");
        if (failed_) co_return quit();
        co_await until([stage] { return shown(stage->pauseButton.get()); }, 3, "the pause button");
        if (failed_) co_return quit();
        co_await click(*stage->pauseButton);
        co_await until([stage] { return stage->gamePaused(); }, 3, "the pause button to pause");
        if (failed_) co_return quit();
        if (GameObject* resume = stage->pausePanel->findDescendant("Resume")) {
            co_await click(*resume);
        }
        co_await until([stage] { return !stage->gamePaused(); }, 3, "Resume to resume");
        if (failed_) co_return quit();

        // Now the player lets everything fall, at the far left: misses
        // freeze the play until the last life goes.
        while (!shown(stage->gameoverPanel.get())) {
            hold(5.0f);
            co_await until(
                [stage] { return shown(stage->swipeToContinue.get()) || shown(stage->gameoverPanel.get()); },
                40, "a miss");
            if (failed_) co_return quit();
            if (shown(stage->gameoverPanel.get())) {
                break;
            }
            ++seen->misses;
            co_await waitRealtime(0.6);
            if (seen->misses == 1 || seen->looks.back().when != "freeze") {
                co_await look("freeze");
            }
            co_await swipe();
            co_await until([stage] { return !shown(stage->swipeToContinue.get()); }, 3,
                           "a swipe to continue");
            if (failed_) co_return quit();
        }
        release();
        co_await waitRealtime(0.3);
        co_await look("game over");
        if (GameObject* end = stage->gameoverPanel->findDescendant("End")) {
            co_await click(*end);
        }
        co_await until([stage] { return !stage->isPlaying() && shown(stage->swipeToPlay.get()); }, 10,
                       "standby after End");
        if (failed_) co_return quit();
        co_await waitRealtime(0.6);
        co_await look("after End");
        seen->finished = true;
        quit();
    }

    void quit() { Engine::current().quit(); }

    bool holding_ = false;
    bool failed_ = false;
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = test::freshTempDir("data");
        shots = test::freshTempDir("shots");
    }
    std::filesystem::path data;
    std::filesystem::path shots;
};

TEST_F(PlayerTest, AFirstPlayWithTheSoundDeviceOpen) {
    Seen seen;
    WindowPlay play;
    play.dataDir = data.string();
    play.offscreen = true;
    play.onStarted = [&](Engine&) {
        GameObject& o = SceneManager::createScene("player").createObject("hands");
        o.dontDestroyOnLoad();
        auto& hands = o.addComponent<PlayerHands>();
        hands.shots = shots;
        hands.seen = &seen;
        hands.deadline = Time::realtimeSinceStartup() + 240.0;
    };
    ASSERT_EQ(playInWindow(play), 0);
    const std::vector<Look>& looks = seen.looks;
    const Pixels& bare = seen.bare;

    std::string done;
    for (const std::string& s : seen.steps) done += s + "; ";
    SCOPED_TRACE("steps: " + done);
    ASSERT_TRUE(seen.finished);
    EXPECT_TRUE(seen.soundDevice) << "the dummy sound device should have opened";

    // The song came from the sound device's clock, and the game kept up.
    EXPECT_GT(seen.songAdvance, 3.0);
    EXPECT_NEAR(seen.songAdvance, seen.gameAdvance, 0.1);

    // Every look shows the stage: the wall where it was drawn bare, the cats
    // on their shelf, and no colour covering the screen.
    ASSERT_GT(bare.width, 0) << "the stage was never seen without its prompt";
    for (const char* when : {"standby", "count-in", "freeze", "pause", "game over", "after End"}) {
        SCOPED_TRACE(when);
        const auto it =
            std::find_if(looks.begin(), looks.end(), [&](const Look& l) { return l.when == when; });
        ASSERT_NE(it, looks.end()) << "never seen";
        const Pixels& p = it->pixels;
        ASSERT_EQ(p.width, bare.width);
        // Panels dim the stage; prompts draw a hint, nothing more.
        const bool dimmed = std::string(when) == "pause" || std::string(when) == "game over";
        int white = 0;
        int changed = 0;
        int total = 0;
        for (int y = 0; y < p.height; y += 4) {
            for (int x = 0; x < p.width; x += 4) {
                const Color c = p.at(x, y);
                white += c.r > 0.97f && c.g > 0.97f && c.b > 0.97f;
                changed += distance(c, bare.at(x, y)) > 0.12f;
                ++total;
            }
        }
        EXPECT_LT(white, total / 20) << "white covers " << 100 * white / total << "% of the screen";
        if (!dimmed) {
            EXPECT_LT(changed, total / 3) << 100 * changed / total << "% of the stage changed";
        } else {
            // Dimmed, not hidden: above and below the panel's card the stage
            // is there, darker.
            int brighter = 0;
            for (int y = 0; y < p.height; y += 4) {
                if (y > 220 && y < 700) {
                    continue;  // the card
                }
                for (int x = 0; x < p.width; x += 4) {
                    const Color a = p.at(x, y);
                    const Color b = bare.at(x, y);
                    brighter += (a.r + a.g + a.b) > (b.r + b.g + b.b) + 0.15f;
                }
            }
            EXPECT_LT(brighter, total / 10) << "the panel hides the stage";
        }
        ASSERT_FALSE(it->throwers.empty());
        for (const Vec2 t : it->throwers) {
            // A cat stands there: its pixels are not the wall's.
            int cat = 0;
            int looked = 0;
            for (int dy = -40; dy <= 10; dy += 5) {
                for (int dx = -20; dx <= 20; dx += 5) {
                    const int x = static_cast<int>(t.x) + dx;
                    const int y = static_cast<int>(t.y) + dy;
                    const Color c = p.at(x, y);
                    const Color wall = bare.at(static_cast<int>(t.x) + 120, y);
                    cat += distance(c, wall) > 0.15f;
                    ++looked;
                }
            }
            EXPECT_GT(cat, looked / 5) << "no cat drawn at " << t.x << "," << t.y;
        }
    }
}

}  // namespace
}  // namespace sc
