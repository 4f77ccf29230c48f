/*
 * Plays a script of player actions against a headless game and reports the state it ends in.
 * parseActions() turns text into a list; runActions() builds the engine, loads the menu and hands
 * the actions in order to MenuDriver, which finds objects by name or label and works through
 * pointer, wheel and key input. The driver runs frames between its inputs so that the game can
 * respond to them. The first action that fails ends the script, but the save, open panel, coins
 * and toasts are still collected.
 */
#include "app/actions.h"

#include <cmath>
#include <sstream>

#include "menu/master.h"
#include "platform/engine.h"
#include "platform/window.h"
#include "save/data_manager.h"
#include "scenes/scenes.h"
#include "services/default_services.h"
#include "stage/stage.h"

namespace sc {

namespace {

// Visits a parent before its children, and children in index order. findTarget() relies on this
// order when it takes the last match as the topmost.
void visit(GameObject& o, const std::function<void(GameObject&)>& fn) {
    fn(o);
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        visit(o.child(i), fn);
    }
}

void forEachObject(const std::function<void(GameObject&)>& fn) {
    for (int s = 0; s < SceneManager::sceneCount(); ++s) {
        if (Scene* scene = SceneManager::sceneAt(s)) {
            for (std::size_t i = 0; i < scene->rootCount(); ++i) {
                visit(scene->root(i), fn);
            }
        }
    }
}

// The text a button shows: the first text on it or under it.
const Text* labelOf(const GameObject& o) { return o.getComponentInChildren<Text>(); }

// An object counts as within itself, because the walk starts at o and not at its parent.
bool isWithin(const GameObject* o, const GameObject& ancestor) {
    for (; o; o = o->parent()) {
        if (o == &ancestor) {
            return true;
        }
    }
    return false;
}

// Gives the nearest enabled list above the object, so in nested lists the inner one is scrolled.
ScrollRect* viewportOf(const GameObject& o) {
    for (GameObject* p = o.parent(); p; p = p->parent()) {
        if (auto* s = p->getComponent<ScrollRect>(); s && s->isActiveAndEnabled()) {
            return s;
        }
    }
    return nullptr;
}

// Also strips the carriage return that getline() leaves on lines ending in CR LF.
std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) {
        return {};
    }
    const auto b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

// Stops at the first bad line and returns no partial list. The error leads with source and line
// number, as in "demo.txt:3: ", and blank and comment lines count towards that number.
Result<std::vector<Action>> parseActions(const std::string& text, const std::string& source) {
    std::vector<Action> out;
    std::istringstream in(text);
    std::string raw;
    int n = 0;
    while (std::getline(in, raw)) {
        ++n;
        const std::string line = trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string arg = space == std::string::npos ? "" : trim(line.substr(space + 1));
        auto bad = [&](const std::string& why) {
            return Error{source + ":" + std::to_string(n) + ": " + why + ": \"" + line + "\""};
        };
        Action a;
        a.line = n;
        a.argument = arg;
        if (verb == "tap") {
            if (arg.empty()) {
                return bad("tap needs the name of what to touch");
            }
            a.kind = Action::Kind::Tap;
        } else if (verb == "swipe") {
            a.kind = Action::Kind::Swipe;
        } else if (verb == "wait") {
            char* end = nullptr;
            a.seconds = std::strtod(arg.c_str(), &end);
            // strtod() leaves end at the first character it could not use, so "2s" is refused. An
            // empty argument would pass that test and needs its own. isfinite() is there for
            // "nan", which neither range comparison would catch.
            if (arg.empty() || *end != '\0' || !std::isfinite(a.seconds) || a.seconds < 0 ||
                a.seconds > 3600) {
                return bad("wait needs seconds from 0 to 3600");
            }
            a.kind = Action::Kind::Wait;
        } else if (verb == "key") {
            if (arg != "escape") {
                return bad("the only key is escape");
            }
            a.kind = Action::Kind::Key;
        } else if (verb == "shot") {
            // At least one character must stand before ".png". The size test also has to come
            // first, or size() - 4 would wrap around on a shorter argument.
            if (arg.size() < 5 || arg.substr(arg.size() - 4) != ".png") {
                return bad("shot needs a file name ending in .png");
            }
            a.kind = Action::Kind::Shot;
        } else {
            return bad("unknown action (tap, swipe, wait, key, shot)");
        }
        out.push_back(std::move(a));
    }
    return out;
}

// Matches an object with a rect by its own name, or a button by the exact text of its label. The
// walk goes through to the end, and a hidden match matters only for the error when no shown one
// exists.
Result<GameObject*> MenuDriver::findTarget(const std::string& name) {
    GameObject* shown = nullptr;
    bool hidden = false;
    forEachObject([&](GameObject& o) {
        bool match = o.name() == name && o.hasRect();
        if (!match) {
            if (o.getComponent<Button>()) {
                const Text* t = labelOf(o);
                match = t && t->text() == name;
            }
        }
        if (!match) {
            return;
        }
        if (o.activeInHierarchy() && !o.isDestroying()) {
            // The last one found is the one drawn on top.
            shown = &o;
        } else {
            hidden = true;
        }
    });
    if (shown) {
        return shown;
    }
    return Error{hidden ? "\"" + name + "\" is hidden" : "nothing called \"" + name + "\" is on the screen"};
}

Status MenuDriver::tap(const std::string& name) {
    auto target = findTarget(name);
    if (!target) {
        return Status::error("tap " + name + ": " + target.error());
    }
    GameObject& o = *target.value();
    // A list scrolls to it as a player would scroll it: the wheel over it.
    if (ScrollRect* view = viewportOf(o)) {
        // Each wheel step gets a frame before reachability is asked again. After 200 steps the
        // loop gives up, and the check below it reports a target that still cannot be reached.
        for (int i = 0; i < 200 && !UI::isReachable(o); ++i) {
            const UI::CanvasRect v = UI::canvasRect(view->gameObject());
            const UI::CanvasRect r = UI::canvasRect(o);
            // Compares the middle of the target with the view's lower bound. For a view starting
            // at y 100 and a target at y 40 with height 20, below is 100 - 50 = 50 and the wheel
            // turns by -1; at zero or less it turns by +1.
            const float below = v.min.y - (r.min.y + r.size.y * 0.5f);
            engine_.controls().pointerMove(UI::screenCentre(view->gameObject()));
            engine_.controls().wheel(below > 0 ? -1.0f : 1.0f);
            engine_.runFrames(1);
        }
    }
    if (!UI::isReachable(o)) {
        return Status::error("tap " + name + ": it lies outside its list's view");
    }
    const Vec2 at = UI::screenCentre(o);
    GameObject* hit = UI::hitTest(at);
    // Accepts a hit in either direction: on something inside the target, such as a button's label,
    // or on an object that contains the target, as when the label itself was named.
    if (!hit || !(isWithin(hit, o) || isWithin(&o, *hit))) {
        return Status::error("tap " + name + ": covered by \"" +
                             (hit ? hit->name() : std::string("nothing")) + "\"");
    }
    engine_.controls().pointerMove(at);
    engine_.controls().pointerPress(at);
    engine_.runFrames(1);
    engine_.controls().pointerRelease();
    engine_.runFrames(1);
    return Status::ok();
}

// Drags in four moves of 60, one frame each, so the game sees a moving pointer and not a jump. On
// a screen 1000 wide the pointer goes from x 280 to x 520.
void swipeAcrossScreen(Engine& engine) {
    const Vec2 from{Screen::width() * 0.28f, Screen::height() * 0.6f};
    engine.controls().pointerPress(from);
    engine.runFrames(1);
    for (int i = 1; i <= 4; ++i) {
        engine.controls().pointerMove(from + Vec2{60.0f * i, 0.0f});
        engine.runFrames(1);
    }
    engine.controls().pointerRelease();
    engine.runFrames(1);
}

void MenuDriver::swipe() { swipeAcrossScreen(engine_); }

void MenuDriver::wait(double seconds) {
    // A quarter second at a time, so a quit (SIGTERM) stops an hour's wait.
    constexpr double STEP_SECONDS = 0.25;
    // The last step is only what is left: 0.6 seconds run as 0.25, 0.25 and 0.1.
    for (double left = seconds; left > 0.0 && !engine_.quitRequested(); left -= STEP_SECONDS) {
        engine_.advance(std::min(STEP_SECONDS, left));
    }
}

void MenuDriver::pressEscape() {
    engine_.controls().keyPress(Key::Escape);
    engine_.runFrames(1);
}

Status MenuDriver::perform(const Action& a) {
    switch (a.kind) {
        case Action::Kind::Tap: return tap(a.argument);
        case Action::Kind::Swipe: swipe(); return Status::ok();
        case Action::Kind::Wait: wait(a.seconds); return Status::ok();
        case Action::Kind::Key: pressEscape(); return Status::ok();
        case Action::Kind::Shot:
            if (!Window::isOpen(engine_)) {
                return Status::error("shot " + a.argument + ": no screen to take it from");
            }
            if (Status s = Window::saveScreenshot(engine_, a.argument); !s) {
                return Status::error("shot " + a.argument + ": " + s.message());
            }
            return Status::ok();
    }
    return Status::ok();
}

Json ActionResult::toJson() const {
    Json j = Json::object();
    // A save that does not parse is reported as null, and the rest of the result is still written.
    auto save = parseJson(saveText, "the saved game");
    j["save"] = save ? save.value() : Json(nullptr);
    j["openPanel"] = openPanel ? Json(*openPanel) : Json(nullptr);
    j["coins"] = coinDisplay;
    j["toasts"] = toasts;
    if (!error.empty()) {
        j["error"] = error;
    }
    return j;
}

ActionResult runActions(const std::vector<Action>& actions, const ActionOptions& options) {
    ActionResult result;
    EngineConfig config;
    config.headless = true;
    config.dataDir = options.dataDir;
    config.assetDir = options.assetDir;
    // Seed 0 stands for "not chosen" and becomes 1, so such runs share one fixed seed.
    config.seed = options.seed == 0 ? 1 : options.seed;
    config.logToFile = !options.dataDir.empty();
    Engine engine(config);
    // The hook gets the engine once it is built but before the default services are installed.
    if (options.beforeServices) {
        options.beforeServices(engine);
    }
    // The services the game in a window has: the leaderboard in the data
    // folder, the local profile, the review dialog, the simulated adverts.
    services::installDefaultServices(engine);
    // Master is reached through static calls and not through this engine, so it is reset before
    // the run and again at the end. The second reset has to follow openedPanel(), which is read
    // for the result.
    Master::resetForTests();
    const bool shots = std::any_of(actions.begin(), actions.end(),
                                   [](const Action& a) { return a.kind == Action::Kind::Shot; });
    // Only a script with a shot opens a window. If that fails the run goes on, and perform()
    // returns the error when it comes to the shot.
    if (shots) {
        WindowOptions w;
        const char* display = std::getenv("DISPLAY");
        // Draws offscreen when DISPLAY is unset or empty.
        w.offscreen = !(display && *display);
        w.audio = false;
        if (Status opened = Window::open(engine, w); !opened) {
            Log::error("no screen for the shots: {}", opened.message());
        }
    }
    scenes::registerAll();
    SceneManager::loadScene(scenes::MENU_SCENE);
    // Up to the swipe-to-play control, as a player waits for it.
    for (int i = 0; i < 120 * 10; ++i) {
        engine.runFrames(1);
        Stage* stage = Stage::current();
        if (stage && stage->swipeToPlay && stage->swipeToPlay->activeInHierarchy()) {
            break;
        }
    }
    MenuDriver driver(engine);
    // Each message shown is noted once, after the action that brought it.
    std::size_t toastsSeen = 0;
    auto noteToast = [&result, &toastsSeen] {
        GameObject* o = GameObject::findWithTag(Toast::TAG);
        const Toast* toast = o ? o->getComponent<Toast>() : nullptr;
        // Compares the count and not the text, so the same message shown again by a later action
        // is listed again.
        if (toast && toast->shownCount() != toastsSeen) {
            toastsSeen = toast->shownCount();
            result.toasts.push_back(toast->message ? toast->message->text() : std::string());
        }
    };
    for (const Action& a : actions) {
        if (engine.quitRequested()) {
            break;  // a quit ends the script where it is; the save is already written
        }
        const Status s = driver.perform(a);
        // Runs before the status is checked, so a message brought up by a failing action is still
        // in the result.
        noteToast();
        if (!s) {
            result.error = "line " + std::to_string(a.line) + ": " + s.message();
            break;
        }
    }
    if (DataManager* dm = DataManager::Instance()) {
        result.saveText = dm->Load().toJsonText();
    }
    result.openPanel = Master::openedPanel();
    if (GameObject* coins = GameObject::findWithTag("cointext")) {
        if (GameObject* t = coins->findChild("Text")) {
            if (auto* text = t->getComponent<Text>()) {
                result.coinDisplay = text->text();
            }
        }
    }
    Master::resetForTests();
    return result;
}

}  // namespace sc
