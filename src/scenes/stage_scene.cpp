/*
 * Builds the stage scene's objects and wires them to one another. The first half makes templates,
 * functions that fill a root object with components and are bound to one Play by forPlay; the
 * Shelf and the Stage are given them to make their objects from. buildStage then works in a fixed
 * order: the Play first, as the rest refers to it, then scenery, floor and catcher, then the
 * interface, and last the Stage, which takes references to what came before. Clicks and swipes in
 * the interface end up as calls on that Stage.
 */
#include <initializer_list>

#include "charts/chart.h"
#include "menu/master.h"
#include "menu/song_manager.h"
#include "notes/falling.h"
#include "notes/falling_trail.h"
#include "notes/floor.h"
#include "notes/shelf.h"
#include "notes/thrower.h"
#include "notes/trail_streak.h"
#include "notes/wreck.h"
#include "platform/engine.h"
#include "play/play.h"
#include "player/button_keys.h"
#include "player/catcher.h"
#include "player/swipe_to_play.h"
#include "save/coin_manager.h"
#include "scenes/animations.h"
#include "scenes/scenes.h"
#include "scenes/widgets.h"
#include "stage/stage.h"

namespace sc::scenes {

namespace {

// Returns the renderer so that a caller can go on to set more on it. If the sprite does not load,
// loadSprite logs the error and the renderer is given none.
SpriteRenderer& spriteObject(GameObject& o, const char* path, int order, Vec2 size = {}) {
    auto& r = o.addComponent<SpriteRenderer>();
    r.setSprite(loadSprite(path));
    r.sortingOrder = order;
    r.drawSize = size;
    return r;
}

void withLibrary(GameObject& o, const std::string& path, const char* category) {
    auto& lib = o.addComponent<SpriteLibraryComponent>();
    if (auto l = SpriteLibrary::load(path)) {
        lib.setLibrary(std::move(l).value());
    } else {
        Log::error("{}", l.error());
    }
    // Done after a failed load too: the component then has its category and label but no library,
    // and the object is still built.
    lib.setCategoryAndLabel(category, "0");
}

const std::vector<Color> kTints{Color::rgb(0xFFFFFF), Color::rgb(0xFFF1E6), Color::rgb(0xF2F6FF),
                                Color::rgb(0xFFF8E0)};

}  // namespace

// --- templates ---------------------------------------------------------------------
//
// A template holds its play by a checked reference: a template kept by an
// object that outlives the stage scene builds nothing for a play that is gone.

namespace {

using PlayBuild = void (*)(GameObject& root, Play& play);

// The returned function captures the builder and the reference by value, so it can be kept and
// called many times. Once the play is gone, a call adds nothing to the root.
Template forPlay(PlayBuild build, Play& play) {
    return [build, ref = Ref<Play>(play)](GameObject& root) {
        if (Play* p = ref.get()) {
            build(root, *p);
        }
    };
}

// The root gets its renderer and animator first, since the Thrower is handed a reference to the
// animator.
void buildThrower(GameObject& root, Play& play) {
    // The template faces left; the cats of even slots turn to face right.
    auto& r = root.addComponent<SpriteRenderer>();
    // Sorting orders in this scene, back to front: background -100, wall -50, floor 1, shelf 2,
    // cats 5, trail lines and wrecks 8, trail pieces 9, falling objects 10, catcher 20.
    r.sortingOrder = 5;
    r.flipX = true;
    withLibrary(root, "skin/thrower/t_default_1", "idle");
    auto& anim = root.addComponent<Animator>();
    anim.setController(anims::thrower());
    auto& t = root.addComponent<Thrower>();
    t.play = play;
    t.animator = anim;
}

void buildFalling(GameObject& root, Play& play) {
    root.setTag("falling");
    auto& body = root.addComponent<Rigidbody2D>();
    body.setGravityScale(FALLING_GRAVITY_SCALE);
    auto& c = root.addComponent<CircleCollider2D>();
    c.setRadius(FALLING_RADIUS);
    c.setTrigger(true);
    // The object's own layer comes first, then the layers it meets. Each pair is named from both
    // sides: the catcher and the floor list LAYER_FALLING in turn. Falling objects do not list
    // their own layer, so they pass through one another.
    c.setCollisionFilter(LAYER_FALLING, LAYER_CATCHER | LAYER_FLOOR);
    auto& r = root.addComponent<SpriteRenderer>();
    r.sortingOrder = 10;
    auto& f = root.addComponent<Falling>();
    f.play = play;
    f.body = body;
    f.spriteRenderer = r;
    f.colorPallettes = kTints;
    // The distance from the centre to the lowest point: with a radius of 0.25, the bottom touches
    // the catch line at -5.8 when the centre is at -5.55.
    f.bottomOffset = FALLING_RADIUS;
}

// A piece has the tag and collision filter of a falling note, so it meets the catcher and the
// floor in the same way. It is smaller, and its body keeps the default gravity scale.
void buildTrailPiece(GameObject& root, Play& play) {
    root.setTag("falling");
    auto& body = root.addComponent<Rigidbody2D>();
    auto& c = root.addComponent<CircleCollider2D>();
    c.setRadius(0.15f);
    c.setTrigger(true);
    c.setCollisionFilter(LAYER_FALLING, LAYER_CATCHER | LAYER_FLOOR);
    auto& r = root.addComponent<SpriteRenderer>();
    r.sortingOrder = 9;
    r.upright = true;  // a round bead: its spin would only show as a wobble
    auto& f = root.addComponent<Falling>();
    f.play = play;
    f.type = FallingType::trail;
    f.body = body;
    f.spriteRenderer = r;
    f.colorPallettes = {Color::rgb(0xFFFFFF)};  // every piece of a note in its one colour
    f.bottomOffset = 0.15f;
    // The line down to the piece before, under the pieces and the notes.
    GameObject& streak = root.createChild("streak");
    auto& line = streak.addComponent<SpriteRenderer>();
    line.sortingOrder = 8;
    line.upright = true;
    root.addComponent<TrailStreak>().line = line;
}

void buildTrail(GameObject& root, Play& play) {
    auto& trail = root.addComponent<FallingTrail>();
    // One template serves all the pieces, which become children of the trail's root.
    const Template piece = trailPiece(play);
    for (int i = 0; i < FallingTrail::MAXIMUM_LENGTH; ++i) {
        GameObject& o = root.instantiate(piece, "piece " + std::to_string(i), false);
        // The play was checked just before this builder ran, so the piece template does build, and
        // each slot from 0 to MAXIMUM_LENGTH - 1 gets its Falling.
        trail.trails[static_cast<std::size_t>(i)] = o.getComponent<Falling>();
    }
}

// The probe takes its radius and gravity scale from the same constants as a falling note, and
// starts at the height of the throwers, so it falls as a note does. Keep the two builders in step.
// On its own layer it meets the floor alone: the catcher and the notes do not list LAYER_PROBE.
void buildProbe(GameObject& root, Play& play) {
    root.setTag("fallingCalc");
    root.setLocalPosition({0.0f, THROWER_HEIGHT});
    auto& body = root.addComponent<Rigidbody2D>();
    body.setGravityScale(FALLING_GRAVITY_SCALE);
    auto& c = root.addComponent<CircleCollider2D>();
    c.setRadius(FALLING_RADIUS);
    c.setTrigger(true);
    c.setCollisionFilter(LAYER_PROBE, LAYER_FLOOR);
    auto& m = root.addComponent<FallingMeasure>();
    m.play = play;
    m.body = body;
    m.bottomOffset = FALLING_RADIUS;
}

void buildShelf(GameObject& root, Play& play) {
    RectTransform r;
    // Anchored at the top centre, so the shelf's position is counted from the top edge of its
    // parent.
    r.anchorMin = r.anchorMax = {0.5f, 1.0f};
    r.sizeDelta = {4.6f, 0.4f};
    root.setRect(r);
    GameObject& plank = root.createChild("plank");
    spriteObject(plank, "stage/shelf", 2, {5.6f, 0.45f}).isStatic = true;
    auto& shelf = root.addComponent<Shelf>();
    shelf.play = play;
    // The templates are set before the loop below, which makes the default cats from the first of
    // them.
    shelf.throwerTemplate = throwerTemplate(play);
    shelf.objToDrop = fallingTemplate(play);
    shelf.fallingTrail = trailTemplate(play);
    shelf.fallingMeasure = probeTemplate(play);
    for (int i = 0; i < Shelf::THROWER_NUMBER; ++i) {
        GameObject& slot =
            root.instantiate(shelf.throwerTemplate, "default thrower " + std::to_string(i), false);
        // Slot 0 stands at x -2.4 and any later one at 2.4, so this layout has room for two cats.
        slot.setLocalPosition({i == 0 ? -THROWER_SLOT_X : THROWER_SLOT_X, THROWER_HEIGHT});
        auto* t = slot.getComponent<Thrower>();
        t->index = i;
        if (i == 1) {
            t->setSkin("t_default_2");
        }
        // Added in slot order, so a cat's place in this list equals its index.
        shelf.defaultThrowers.emplace_back(t);
    }
}

void buildWreck(GameObject& root, Play& play) {
    auto& r = root.addComponent<SpriteRenderer>();
    r.sortingOrder = 8;
    auto& anim = root.addComponent<Animator>();
    // Runs in real time, so a wreck's animation goes on while game time is held.
    anim.unscaledTime = true;
    anim.setController(anims::wreck());
    // The behaviour is attached by state name, so "fade_out" has to match a state of the wreck's
    // controller; the same holds for "float_up" in catchTextTemplate.
    anim.addBehaviour("fade_out", std::make_shared<DestroyOnAnimationFinish>());
    auto& w = root.addComponent<Wreck>();
    w.play = play;
    w.spriteRenderer = r;
    w.anim = anim;
}

}  // namespace

// These functions only wrap a builder: nothing is created until the returned template is called
// with a root.
Template throwerTemplate(Play& play) { return forPlay(buildThrower, play); }
Template fallingTemplate(Play& play) { return forPlay(buildFalling, play); }
Template trailPiece(Play& play) { return forPlay(buildTrailPiece, play); }
Template trailTemplate(Play& play) { return forPlay(buildTrail, play); }
Template probeTemplate(Play& play) { return forPlay(buildProbe, play); }
Template shelfTemplate(Play& play) { return forPlay(buildShelf, play); }
Template wreckTemplate(Play& play) { return forPlay(buildWreck, play); }

// Needs no play, so it is used directly as a template, without forPlay. It sets the look and the
// animation; the words are left to whoever creates the text.
void catchTextTemplate(GameObject& root) {
    root.setAnchoredPosition({0.0f, -170.0f});
    root.setSize({400.0f, 80.0f});
    auto& t = root.addComponent<Text>();
    t.fontSize = 44;
    t.color = Color::rgb(0xE67F9C);
    t.outline = Color::rgb(0xFFFFFF);
    auto& anim = root.addComponent<Animator>();
    anim.setController(anims::catchText());
    anim.addBehaviour("float_up", std::make_shared<DestroyOnAnimationFinish>());
}

// --- the stage scene ---------------------------------------------------------------------

void buildStage(Scene& scene) {
    // What this play shares, handed to everything built below.
    GameObject& playObj = scene.createObject("Play");
    Play& play = playObj.addComponent<Play>();

    GameObject& background = scene.createObject("Background");
    spriteObject(background, "stage/background", -100, {9.0f, 16.0f}).isStatic = true;

    GameObject& wall = scene.createObject("Wall");
    RectTransform wr;
    // The pivot is the middle of the top edge, so the position set below is the wall's top: from
    // 7.2 it reaches down 7 units to 0.2. The board, centred 3.4 below the top at 3.8, spans 6.9
    // to 0.7.
    wr.pivot = {0.5f, 1.0f};
    wr.sizeDelta = {9.0f, 7.0f};
    wall.setRect(wr);
    wall.setLocalPosition({0.0f, WALL_TOP_Y});
    GameObject& board = wall.createChild("board");
    board.setLocalPosition({0.0f, -3.4f});
    spriteObject(board, "stage/wall", -50, {6.4f, 6.2f}).isStatic = true;

    GameObject& floorObj = scene.createObject("Floor");
    floorObj.setTag("floor");
    // The trigger is 3 units tall and centred 1.5 below the catch line, at -7.3, so its top edge
    // lies exactly on the line at -5.8. Change the height and this offset together. Its width of
    // 30 goes far past the 9 units of the view.
    floorObj.setPosition({0.0f, CATCH_LINE_Y - 1.5f});
    auto& floorBox = floorObj.addComponent<BoxCollider2D>();
    floorBox.setSize({30.0f, 3.0f});
    floorBox.setTrigger(true);
    floorBox.setCollisionFilter(LAYER_FLOOR, LAYER_FALLING | LAYER_PROBE);
    auto& floor = floorObj.addComponent<Floor>();
    floor.play = play;
    GameObject& floorArt = scene.createObject("FloorArt");
    // The drawn floor is separate from the trigger: it spans -8 to -6.8, lower than the line where
    // the trigger starts.
    floorArt.setPosition({0.0f, -7.4f});
    spriteObject(floorArt, "stage/floor", 1, {9.0f, 1.2f}).isStatic = true;

    GameObject& catcherObj = scene.createObject("Catcher");
    catcherObj.setTag("catcher");
    catcherObj.setPosition({0.0f, CATCHER_Y});
    auto& rig = catcherObj.addComponent<Rigidbody2D>();
    // The catcher has a body but must not fall, so gravity is switched off for it.
    rig.setGravityScale(0.0f);
    auto& basket = catcherObj.addComponent<BoxCollider2D>();
    basket.setSize({1.5f, 0.3f});
    // Puts the basket's top edge on the catch line, level with the floor's trigger. The offset is
    // -5.8 - 0.15 + 6.5 = 0.55, so the box spans -6.1 to -5.8 in the world. The 0.15 is half the
    // box's height and must follow it.
    basket.setOffset({0.0f, CATCH_LINE_Y - 0.15f - CATCHER_Y});
    basket.setTrigger(true);
    basket.setCollisionFilter(LAYER_CATCHER, LAYER_FALLING);
    rig.setMass(0.2f);
    // The art is a child, so it can be shifted and animated without moving the basket.
    GameObject& catcherArt = catcherObj.createChild("sprite");
    catcherArt.setLocalPosition({0.0f, 0.05f});
    catcherArt.addComponent<SpriteRenderer>().sortingOrder = 20;
    withLibrary(catcherArt, "skin/catcher/c_default", "idle");
    auto& catcherAnim = catcherArt.addComponent<Animator>();
    catcherAnim.setController(anims::catcher());
    auto& catcher = catcherObj.addComponent<Catcher>();
    catcher.animator = catcherAnim;
    catcher.catchEffect = catchTextTemplate;

    GameObject& songObj = scene.createObject("Song");
    // Both sources sit on one object, so the Stage is given each by reference; a lookup by type
    // could not tell them apart.
    auto& songSource = songObj.addComponent<AudioSource>();
    auto& silent = songObj.addComponent<AudioSource>();

    // Built before the Stage, which takes most of these references. The catcher already exists and
    // gets the parent of its praise texts only now.
    StageUI ui = buildStageUI(scene);
    catcher.UI = ui.catchTexts;

    GameObject& stageObj = scene.createObject("Stage");
    auto& stage = stageObj.addComponent<Stage>();
    stage.play = play;
    stage.shelfCount = 1;
    stage.distanceBetweenShelves = 2.0f;
    stage.wall = wall;
    stage.shelfTemplate = shelfTemplate(play);
    stage.wreckTemplate = wreckTemplate(play);
    stage.catcher = catcher;
    stage.floor = floor.gameObject();
    // Wrecks stand on the floor's boards, whatever the speed they fell at.
    stage.wreckFloorY = floorArt.position().y + 0.2f;
    stage.lifeUI = ui.life;
    stage.scoreUI = ui.score;
    stage.hiScoreUI = ui.hiScore;
    stage.playbackSpeedUI = ui.speed;
    stage.countdownUI = ui.countdown;
    stage.resultUI = ui.result;
    stage.nextQueueSign = ui.nextQueueSign;
    stage.pauseButton = ui.pauseButton;
    stage.swipeToPlay = ui.swipeToPlay;
    stage.swipeToContinue = ui.swipeToContinue;
    stage.pausePanel = ui.pausePanel;
    stage.gameoverPanel = ui.gameoverPanel;
    stage.audioSource = songSource;
    stage.silentAudioSource = silent;
    stage.songMixerGroup = std::make_shared<AudioMixerGroup>("Song");
    // The stage keeps the song's key at speed through this parameter.
    stage.songMixerGroup->expose("StageSongPitchBend", AudioMixerGroup::Setting::PitchShift);

    // Scene bindings. The menu follows the play: its panels close and its
    // buttons hide while one runs, and the song list shows a new best.
    stage.playingChanged += [](bool playing) { Master::setIsPlaying(playing); };
    stage.loopSaved += [](const SaveData&) { SongManager::UpdateButtons(); };
    Ref<Stage> s(stage);
    // buildStageUI puts a SwipeToPlay on both swipe objects and a Button on the pause object, so
    // these lookups find their component. The handlers hold a checked reference and do nothing
    // once the Stage is gone.
    ui.swipeToPlay->getComponent<SwipeToPlay>()->onSwipe += [s] {
        if (s) s->startGame();
    };
    ui.swipeToContinue->getComponent<SwipeToPlay>()->onSwipe += [s] {
        if (s) s->setGamePaused(false);
    };
    ui.pauseButton->getComponent<Button>()->onClick += [s] {
        if (s) s->setGamePaused(true);
    };
    // The panels' buttons by keys: Resume first, so Enter resumes.
    ui.pausePanel->addComponent<ButtonKeys>().buttons = {ui.resumeButton, ui.pauseEndButton};
    ui.gameoverPanel->addComponent<ButtonKeys>().buttons = {ui.gameoverEndButton};
    // Unlike the swipe to continue, which calls setGamePaused(false) itself, Resume goes through
    // the count-in.
    ui.resumeButton->onClick += [s] {
        if (s) s->resumeAfterCountIn();
    };
    // Both End buttons finish the game in the same way, whether it was paused or over.
    for (Button* end : {ui.pauseEndButton.get(), ui.gameoverEndButton.get()}) {
        end->onClick += [s] {
            if (s) s->finishGame();
        };
    }
}

}  // namespace sc::scenes
