// Falling objects, trails, shelves and wrecks on their own, with the stage's
// templates and the real physics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "notes/falling.h"
#include "notes/falling_trail.h"
#include "notes/floor.h"
#include "notes/shelf.h"
#include "notes/thrower.h"
#include "notes/trail_streak.h"
#include "notes/wreck.h"
#include "scenes/scenes.h"
#include "stage/play_observer.h"
#include "stage/stage.h"
#include "support/headless.h"

namespace sc {
namespace {

class NotesTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        play = &scene->createObject("Play").addComponent<Play>();
        play->setFallingSkins(SpriteLibrary::load("skin/falling").value());
        PlayObservers::listenTo(*play);
        floorObj = &scene->createObject("Floor");
        floorObj->setActive(false);  // woken once it knows its play
        floorObj->setTag("floor");
        floorObj->setPosition({0, scenes::CATCH_LINE_Y - 1.5f});
        auto& box = floorObj->addComponent<BoxCollider2D>();
        box.setSize({30, 3});
        box.setTrigger(true);
        box.setCollisionFilter(scenes::LAYER_FLOOR, scenes::LAYER_FALLING | scenes::LAYER_PROBE);
        floorObj->addComponent<Floor>().play = *play;
        floorObj->setActive(true);
        play->handleMiss += [this](Falling::Type t, std::optional<int>, Vec2 p) {
            misses.push_back(t);
            missAt.push_back(p);
        };
        play->handleCatch += [this](int t) { catches.push_back(t); };
    }

    GameObject& catcherAt(float x) {
        GameObject& c = scene->createObject("Catcher");
        c.setTag("catcher");
        c.setPosition({x, scenes::CATCH_LINE_Y - 0.15f});
        auto& box = c.addComponent<BoxCollider2D>();
        box.setSize({1.5f, 0.3f});
        box.setTrigger(true);
        box.setCollisionFilter(scenes::LAYER_CATCHER, scenes::LAYER_FALLING);
        return c;
    }

    Falling& drop(Vec2 at, Falling::Type type = Falling::Type::small, float duration = 0.0f) {
        GameObject& o = scene->instantiate(scenes::fallingTemplate(*play), "falling", false);
        auto* f = o.getComponent<Falling>();
        f->type = type;
        if (type == Falling::Type::trailed) {
            f->fallingTrail = scenes::trailTemplate(*play);
            f->duration = duration;
        }
        o.setPosition(at);
        o.setActive(true);
        return *f;
    }

    std::vector<FallingTrail*> trails() {
        std::vector<FallingTrail*> out;
        for (std::size_t i = 0; i < scene->rootCount(); ++i) {
            if (auto* t = scene->root(i).getComponent<FallingTrail>()) out.push_back(t);
        }
        return out;
    }

    Play* play = nullptr;
    GameObject* floorObj = nullptr;
    std::vector<Falling::Type> misses;
    std::vector<Vec2> missAt;
    std::vector<int> catches;
};

TEST_F(NotesTest, TrailLengthsFollowTheNotesDuration) {
    struct Case {
        float duration;
        std::vector<int> lengths;
    };
    const Case cases[] = {{0.25f, {3}}, {0.3f, {3}}, {0.6f, {3, 3, 1}}, {0.05f, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("duration " + std::to_string(c.duration));
        for (auto* t : trails()) t->gameObject().destroy();
        frames(1);
        Falling& note = drop({0, 2}, Falling::Type::trailed, c.duration);
        int finishes = 0;
        note.onFallingDestroy = [&finishes] { ++finishes; };
        frames(1);  // its start makes the trail
        std::vector<int> lengths;
        for (auto* t : trails()) lengths.push_back(t->length());
        EXPECT_EQ(lengths, c.lengths);
        note.gameObject().destroy();
        run(3.0);
        // The note's callback goes with its last trail object, or with the note
        // itself when no trail could carry it; once either way.
        EXPECT_EQ(finishes, 1);
    }
}

TEST_F(NotesTest, ATrailIsCountedInWholePiecesAndCapped) {
    // A length so large that subtracting a quarter second no longer changes it.
    Falling& note = drop({0, 2}, Falling::Type::small);
    note.fallingTrail = scenes::trailTemplate(*play);
    for (float duration : {1e7f, 1e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(duration);
        const std::size_t before = trails().size();
        const int pieces = note.generateTrailNote(duration, {0, 2}, nullptr);
        EXPECT_EQ(pieces, std::isinf(duration) ? 0 : Falling::MAX_TRAIL_PIECES);
        EXPECT_EQ(trails().size() - before, static_cast<std::size_t>(pieces));
        for (auto* t : trails()) t->gameObject().destroy();
        frames(1);
    }
    EXPECT_EQ(note.generateTrailNote(std::nanf(""), {0, 2}, nullptr), 0);
    EXPECT_EQ(note.generateTrailNote(-3.0f, {0, 2}, nullptr), 0);
}

TEST_F(NotesTest, TheFinishRunsWhenTheLastTrailObjectIsGone) {
    Falling& note = drop({0, 2}, Falling::Type::trailed, 0.6f);
    int finishes = 0;
    note.onFallingDestroy = [&finishes] { ++finishes; };
    play->handleMiss = nullptr;  // nothing counts; everything falls through
    run(0.3);
    EXPECT_EQ(finishes, 0);
    note.gameObject().destroy();
    run(0.1);
    EXPECT_EQ(finishes, 0) << "the note object itself never runs it";
    run(4.0);
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(trails().empty());
}

// The pieces of a long note now in the air, lowest (the first to leave) first.
std::vector<Falling*> piecesInTheAir(Scene& scene) {
    std::vector<Falling*> out;
    for (std::size_t i = 0; i < scene.rootCount(); ++i) {
        if (!scene.root(i).getComponent<FallingTrail>()) continue;
        for (std::size_t j = 0; j < scene.root(i).childCount(); ++j) {
            GameObject& c = scene.root(i).child(j);
            auto* f = c.getComponent<Falling>();
            if (f && c.activeInHierarchy() && !c.isDestroying()) out.push_back(f);
        }
    }
    std::sort(out.begin(), out.end(), [](Falling* a, Falling* b) {
        return a->gameObject().position().y < b->gameObject().position().y;
    });
    return out;
}

float streakOf(Falling& piece) { return piece.gameObject().getComponent<TrailStreak>()->length(); }

// A long note's trail reads as one stream: each piece but the note's first is
// joined by a line down to the piece that left before it, whichever of the
// note's trail objects either came from, the line as long as the gap between
// them; a piece that is caught takes the line to it away.
TEST_F(NotesTest, ALongNotesPiecesAreJoinedIntoOneStream) {
    drop({0, 2}, Falling::Type::trailed, 0.6f);  // 3 + 3 + 1 pieces
    std::size_t most = 0;
    for (int frame = 0; frame < 90; ++frame) {
        frames(1);
        const std::vector<Falling*> air = piecesInTheAir(*scene);
        most = std::max(most, air.size());
        for (std::size_t i = 0; i < air.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(frame) + ", piece " + std::to_string(i));
            EXPECT_FLOAT_EQ(air[i]->gameObject().position().x, air[0]->gameObject().position().x);
            const float expected =
                i == 0 ? 0.0f : air[i]->gameObject().position().y - air[i - 1]->gameObject().position().y;
            EXPECT_NEAR(streakOf(*air[i]), expected, 1e-4f);
        }
    }
    EXPECT_GE(most, 4u) << "pieces of two trail objects in the air together";
}

TEST_F(NotesTest, ACaughtPieceTakesTheLineToItAway) {
    drop({0, 2}, Falling::Type::trailed, 0.6f);
    std::vector<Falling*> air;
    for (int frame = 0; frame < 90 && air.size() < 5; ++frame) {
        frames(1);
        air = piecesInTheAir(*scene);
    }
    ASSERT_GE(air.size(), 5u);
    // Caught from the middle of the stream: the first piece of the second
    // trail object (a trail's last piece would take its whole object along).
    std::vector<Ref<Falling>> held(air.begin(), air.end());
    air[3]->gameObject().destroy();
    run(0.05);  // to the next physics steps
    ASSERT_TRUE(held[1] && held[2] && held[4]);
    EXPECT_EQ(streakOf(*held[4]), 0.0f) << "the piece above the caught one stands alone";
    EXPECT_GT(streakOf(*held[1]), 0.0f);
    EXPECT_GT(streakOf(*held[2]), 0.0f);
}

// Runs a function once, in the next physics step.
struct OnNextStep : Component {
    std::function<void()> fn;
    void fixedUpdate() override {
        if (auto f = std::move(fn)) {
            fn = nullptr;
            f();
        }
    }
};

TEST_F(NotesTest, ALongNoteClearedInTheFrameOfItsThrowStillFinishesOnce) {
    GameObject& o = scene->instantiate(scenes::fallingTemplate(*play), "falling", false);
    auto* note = o.getComponent<Falling>();
    note->type = Falling::Type::trailed;
    note->fallingTrail = scenes::trailTemplate(*play);
    note->duration = 0.6f;
    int finishes = 0;
    note->onFallingDestroy = [&finishes] { ++finishes; };
    // Thrown in a step and cleared in the same frame, before its start step
    // ran: no trail was made to carry the finish, so the note object runs it.
    scene->createObject("throw").addComponent<OnNextStep>().fn = [&o] {
        o.setActive(true);
        Stage::DestroyAllFalling();
    };
    run(0.1);
    EXPECT_EQ(finishes, 1);
    run(2.0);
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(trails().empty());
}

TEST_F(NotesTest, AThrowLongPastDueArrivesAtTheCatchLineNow) {
    GameObject& t = scene->instantiate(scenes::throwerTemplate(*play), "thrower");
    t.setPosition({1, 3});
    GameObject& o = scene->instantiate(scenes::fallingTemplate(*play), "falling", false);
    auto* f = o.getComponent<Falling>();
    // Due half a minute ago (the shelf throws in its physics step).
    scene->createObject("throw").addComponent<OnNextStep>().fn = [&t, f] {
        t.getComponent<Thrower>()->executeThrow(*f, 30.0);
    };
    catcherAt(1);
    run(0.5);
    EXPECT_EQ(catches, std::vector<int>{2}) << "caught at the line, not lost below the floor";
    EXPECT_TRUE(misses.empty());
}

TEST_F(NotesTest, ACatchWithinTheFloorGraceIsACatchOnly) {
    // A floor touched a little above the catch line: the object's grace
    // runs when it crosses into the basket below.
    GameObject& early = scene->createObject("early floor");
    early.setTag("floor");
    early.setPosition({3, scenes::CATCH_LINE_Y + 0.1f});
    auto& box = early.addComponent<BoxCollider2D>();
    box.setSize({2, 0.1f});
    box.setTrigger(true);
    box.setCollisionFilter(scenes::LAYER_FLOOR, scenes::LAYER_FALLING);
    catcherAt(3);
    drop({3, 0});
    run(2.0);
    EXPECT_EQ(catches, std::vector<int>{2});
    EXPECT_TRUE(misses.empty());
}

TEST_F(NotesTest, TheCatcherReachingAnObjectInItsFloorGraceCatchesIt) {
    // The object lands beside the basket; the catcher slides over to it
    // while its grace runs. While the object still reaches into the basket
    // (its centre within 0.25 of the basket's box, 0.3 tall under the line)
    // it is caught; once it has fallen past, the grace ends in a miss.
    struct Case {
        const char* what;
        float belowLine;  // how far the object's lowest point is below the line
        bool caught;
    };
    const Case cases[] = {
        {"reaching in from above", 0.05f, true},
        {"level with the basket", 0.3f, true},
        {"fallen past it", 0.9f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        catches.clear();
        misses.clear();
        Falling& f = drop({3, 0});
        // Past the line by c.belowLine, inside the 128 ms (a fall of 0.8
        // units takes under 50 ms here).
        ASSERT_TRUE([&] {
            for (int i = 0; i < 2400; ++i) {
                if (f.gameObject().position().y - f.bottomOffset < scenes::CATCH_LINE_Y - c.belowLine)
                    return true;
                if (f.gameObject().isDestroying()) return false;
                engine->frame(1.0 / 1200.0);
            }
            return false;
        }());
        // Hold it there, so the step that follows judges this very height.
        f.body->setVelocity({0, 0});
        f.body->setGravityScale(0.0f);
        GameObject& catcher = catcherAt(-3);
        frames(1);
        EXPECT_TRUE(catches.empty()) << "beside it, nothing is caught";
        catcher.setPosition({3, catcher.position().y});
        run(0.5);
        EXPECT_EQ(catches, c.caught ? std::vector<int>{2} : std::vector<int>{});
        EXPECT_EQ(misses,
                  c.caught ? std::vector<Falling::Type>{} : std::vector<Falling::Type>{Falling::Type::small});
        catcher.destroy();
        frames(1);
    }
}

TEST_F(NotesTest, AMissIsReportedWhereTheObjectLanded) {
    Falling& f = drop({-1, 0}, Falling::Type::big);
    f.xOffset = 1.5f;  // it lands where its drift ends, at x 0.5
    run(3.0);
    ASSERT_EQ(misses, std::vector<Falling::Type>{Falling::Type::big});
    EXPECT_NEAR(missAt[0].x, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(missAt[0].y, scenes::CATCH_LINE_Y) << "on the catch line, not where the grace left it";
}

TEST_F(NotesTest, ClearingAnObjectInItsGraceReportsNothingButStillFinishes) {
    Falling& f = drop({-1, 0});
    int finishes = 0;
    f.onFallingDestroy = [&finishes] { ++finishes; };
    for (int i = 0; i < 240 && f.gameObject().position().y > scenes::CATCH_LINE_Y - 0.5f; ++i) frames(1);
    Stage::DestroyAllFalling();
    run(0.5);
    EXPECT_TRUE(misses.empty());
    EXPECT_EQ(finishes, 1);
}

TEST_F(NotesTest, VariantIsDrawnOnceAndKept) {
    Falling& f = drop({0, 0});
    const int v = f.variant();
    EXPECT_EQ(f.variant(), v);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 3);
    ASSERT_TRUE(f.spriteRenderer->hasSprite());
    EXPECT_EQ(f.spriteRenderer->sprite()->category, "small");
    EXPECT_EQ(f.spriteRenderer->sprite()->label, std::to_string(v));
}

TEST_F(NotesTest, TheFloorRemovesOnlyTheProbe) {
    GameObject& probe = scene->instantiate(scenes::probeTemplate(*play), "probe");
    probe.setPosition({0, 0});
    const Ref<GameObject> probeRef(probe);
    const Ref<Falling> note(drop({2, 0}));
    play->handleMiss = nullptr;
    run(0.9);  // both have reached the floor; the note waits out its grace
    EXPECT_FALSE(probeRef) << "the probe went on the floor";
    EXPECT_TRUE(note) << "a note object is left to report its own miss";
}

TEST_F(NotesTest, AWreckLooksItsSpriteUpOnceAndFadesAfterItsLifeSpan) {
    GameObject& w = scene->instantiate(scenes::wreckTemplate(*play), "wreck");
    const Ref<GameObject> wreckRef(w);
    auto* wreck = w.getComponent<Wreck>();
    wreck->setWreck(Falling::Type::trailed, std::nullopt);
    const std::string label = wreck->spriteRenderer->sprite()->label;
    EXPECT_EQ(label, "trailed_" + std::to_string(wreck->variant()));
    wreck->setSprite();
    EXPECT_EQ(wreck->spriteRenderer->sprite()->label, label);
    Time::setTimeScale(0.0f);  // a frozen play: the wreck's wait is real time
    run(2.1);
    EXPECT_EQ(wreck->anim->currentState(), "fade_out");
    run(1.0);
    EXPECT_FALSE(wreckRef) << "gone after its fade";
}

class ShelfTest : public NotesTest {
protected:
    PlayTally tally;
    Shelf& makeShelf(std::vector<std::string> skins = {"t_default_1", "t_default_2"}) {
        GameObject& o = scene->instantiate(scenes::shelfTemplate(*play), "shelf", false);
        o.setPosition({0, 5});
        auto* shelf = o.getComponent<Shelf>();
        shelf->setThrowerSkins(skins);
        o.setActive(true);
        return *shelf;
    }
    std::vector<Note> notesAt(std::initializer_list<float> times) {
        std::vector<Note> out;
        for (float t : times) {
            Note n;
            n.time = t;
            n.duration = 0.1f;
            n.velocity = 0.5f;
            out.push_back(n);
        }
        return out;
    }
};

TEST_F(ShelfTest, NotesAreThrownInListOrderOnePerStep) {
    Shelf& shelf = makeShelf();
    ASSERT_TRUE([&] {
        for (int i = 0; i < 600 && shelf.delay() == 0.0; ++i) frames(1);
        return shelf.delay() > 0.0;
    }());
    play->playing = true;
    play->handleMiss = nullptr;
    shelf.setNotes(notesAt({1.0f, 1.0f, 0.5f, 2.0f}));
    shelf.startIndex = 0;
    shelf.chartToSongTime = 1.0f;
    shelf.startThrowClock(shelf.delay());  // the first note is due 1 s after this
    std::vector<double> throwTimes;
    int thrown = 0;
    for (int i = 0; i < 120 * 4; ++i) {
        const int before = tally.thrownByKind[2];
        frames(1);
        for (int k = before; k < tally.thrownByKind[2]; ++k) throwTimes.push_back(Time::fixedTime());
        thrown = tally.thrownByKind[2];
    }
    ASSERT_EQ(thrown, 4);
    EXPECT_NEAR(throwTimes[1] - throwTimes[0], 0.02, 1e-9) << "equal times: consecutive steps";
    EXPECT_NEAR(throwTimes[2] - throwTimes[1], 0.02, 1e-9) << "an earlier time follows one step later";
    EXPECT_NEAR(throwTimes[3] - throwTimes[0], 1.0, 0.021);
}

TEST_F(ShelfTest, SkinsBeyondTheSlotsAreLeftOffAndNoSkinsGiveTheDefaults) {
    Shelf& shelf = makeShelf({"t_default_1", "t_default_2", "t_default_1"});
    EXPECT_EQ(shelf.throwers.size(), 2u);
    Shelf& plain = makeShelf({});
    ASSERT_EQ(plain.throwers.size(), 2u);
    EXPECT_EQ(plain.throwers[1]->index, 1);
    EXPECT_EQ(plain.throwers[1]->skin(), "t_default_1") << "a copy reads the construction value";
    frames(2);  // the shelf shows its throwers; they start the frame after
    // Even slots face the other way.
    EXPECT_NE(shelf.throwers[0]->gameObject().getComponent<SpriteRenderer>()->flipX,
              shelf.throwers[1]->gameObject().getComponent<SpriteRenderer>()->flipX);
}

TEST_F(ShelfTest, TheFallTimeIsMeasuredOnceAndIsTheTimeToTheCatchLine) {
    Shelf& shelf = makeShelf();
    for (int i = 0; i < 600 && shelf.delay() == 0.0; ++i) frames(1);
    const double h = (5.0 + scenes::THROWER_HEIGHT - scenes::FALLING_RADIUS) - scenes::CATCH_LINE_Y;
    const double g = 9.81 * scenes::FALLING_GRAVITY_SCALE;
    EXPECT_NEAR(shelf.delay(), std::sqrt(2 * h / g), 1e-4);
}

}  // namespace
}  // namespace sc
