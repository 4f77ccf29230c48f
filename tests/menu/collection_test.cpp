// The character panel and the store in the real game, touched as a player
// touches them: modes, tabs and slots, the marks of each cat, the random
// draw and its gift box, placing cats with the stage rebuilt at once, and the
// catalogue with the cats' art.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "menu/character_manager.h"
#include "notes/shelf.h"
#include "notes/thrower.h"
#include "online/ad_manager.h"
#include "platform/localization.h"
#include "player/catcher.h"
#include "support/menu_fixture.h"

namespace sc {
namespace {

using CM = CharacterManager;

// Plays the character panel through the menu fixture: a test starts the game from a chosen save,
// taps named objects, then compares the save, the grid, the tints and sprites, and the rebuilt
// stage. CharacterManager keeps the open tier, mode, slot and grid buttons in static members,
// which the tests read directly. A tap on an owned cat places it in the current slot and saves, so
// the slot or mode has to be tapped first; spending coins or asking for a cat's adverts goes
// through a confirmation. The last tests leave the game aside and check the catalogue parser and
// the asset files.
const std::vector<std::string> kTier1Throwers{"t_default_1", "t_default_2", "t_tuxedo", "t_siamese",
                                              "t_midnight"};
// Both lists are in grid order, since grid() is compared with them element by element. They also
// serve as the pools a random draw may pick from.
const std::vector<std::string> kTier1Catchers{"c_default", "c_snow", "c_tiger"};

class CollectionTest : public test::MenuGameTest {
protected:
    // Leaves the panel open with its starting tab, mode and slot, so each test taps its way on
    // from the same state.
    void openCollection(SaveData save) {
        startWith(std::move(save));
        tap("CharacterButton");
    }
    GameObject& cat(const std::string& id) {
        GameObject* o = object(id);
        EXPECT_NE(o, nullptr) << id;
        return *o;
    }
    // Looks at the child's own active flag. A cat without such a child counts as unmarked.
    bool mark(const std::string& id, const char* child) {
        GameObject* c = cat(id).findChild(child);
        return c && c->activeSelf();
    }
    // Reads the ids from the buttons on show, in the order they are laid out, so a change of tab
    // or mode shows up here.
    std::vector<std::string> grid() {
        std::vector<std::string> ids;
        for (const auto& b : CM::_characterButtons) {
            ids.push_back(b->getComponent<CharacterEvents>()->character.id);
        }
        return ids;
    }
    // Returns a list rather than one id, so that a mark left behind on an earlier cat fails the
    // comparison.
    std::vector<std::string> selected() {
        std::vector<std::string> ids;
        for (const std::string& id : grid()) {
            if (mark(id, "SelectedOverlay")) ids.push_back(id);
        }
        return ids;
    }
    Color colour(const char* name) { return GameObject::find(name)->getComponent<Image>()->color; }
    // The picture may sit on a child called Image or on the object itself; the child is preferred.
    // The bracketed words keep a hidden object and a missing sprite apart in a failure message.
    std::string spriteOn(const char* name) {
        GameObject* o = object(name);
        if (!o) return "<hidden>";
        GameObject* pic = o->findChild("Image") ? o->findChild("Image") : o;
        const auto& s = pic->getComponent<Image>()->sprite;
        return s ? s->path : "<none>";
    }
    // Adds to what a fresh save owns already and skips those ids, so items holds no duplicates and
    // its size can be compared before and after a draw.
    SaveData owningAll(std::vector<std::string> ids, int coins) {
        SaveData save;
        save.coin = coins;
        for (const auto& id : ids) {
            if (!save.owns(id)) save.items.push_back(id);
        }
        return save;
    }
};

// The tint of the chosen slot's button; the other slot gets DIM.
constexpr Color FULL{1, 1, 1, 1};
constexpr Color DIM{0.5f, 0.5f, 0.5f, 1};

TEST_F(CollectionTest, AtFirstTheLeftSlotOfTheThrowerTabOneIsOpen) {
    openCollection({});
    EXPECT_EQ(CM::_currentTier, 1);
    EXPECT_EQ(CM::curType, CM::THROWER);
    EXPECT_EQ(CM::curSlot, 0);
    EXPECT_EQ(grid(), kTier1Throwers);
    EXPECT_EQ(colour("LThrowerButton"), FULL);
    EXPECT_EQ(colour("RThrowerButton"), DIM);
    EXPECT_TRUE(shown("RandomCharacterButton"));
    EXPECT_TRUE(shown("CharacterAdButton"));
    EXPECT_FALSE(shown("CharacterDirection"));
    EXPECT_FALSE(shown("CatcherImage"));
    EXPECT_EQ(selected(), std::vector<std::string>{"t_default_1"});
    EXPECT_EQ(spriteOn("LThrowerButton"), "skin/thrower/t_default_1/idle_0");
    EXPECT_EQ(spriteOn("RThrowerButton"), "skin/thrower/t_default_2/idle_0");
    EXPECT_EQ(colour("ThrowerModeButton"), CM::activeColor);
    EXPECT_EQ(colour("CatcherModeButton"), CM::deactiveColor);
    // Owned cats carry no lock; a locked tier-1 cat shows the lock and no advert mark.
    EXPECT_FALSE(mark("t_default_2", "LockOverlay"));
    EXPECT_TRUE(mark("t_tuxedo", "LockOverlay"));
    EXPECT_FALSE(mark("t_tuxedo", "AdOverlay"));
    // Touching it changes nothing and says how it is had.
    AdManager::Instance()->ShowRewardedAd("before", 3);  // none is ready
    // Comparing the whole save as text catches a change in any field it writes, not just in the
    // coins or cats.
    const std::string before = saved().toJsonText();
    tap("t_tuxedo");
    EXPECT_EQ(AdManager::Instance()->rewardId(), "before");
    EXPECT_EQ(saved().toJsonText(), before);
    EXPECT_EQ(toastShown(), Localization::format("cat_from_draw", {Localization::translate("t_tuxedo")}));
}

TEST_F(CollectionTest, FiveCatsOfATabFillTwoRowsOfThree) {
    openCollection({});
    // Column n % 3 gives x = -120 + 120 * column, and row n / 3 gives y = -55 - 120 * row. The
    // fifth cat, n = 4, is column 1 of row 1: (0, -175).
    const Vec2 expected[5] = {{-120, -55}, {0, -55}, {120, -55}, {-120, -175}, {0, -175}};
    ASSERT_EQ(CM::_characterButtons.size(), 5u);
    for (std::size_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(CM::_characterButtons[n]->gameObject().localPosition(), expected[n]);
        EXPECT_EQ(CM::gridPosition(static_cast<int>(n)), expected[n]);
    }
}

TEST_F(CollectionTest, TheSecondSlotMovesTheMarkWithoutASave) {
    openCollection({});
    const std::string before = saved().toJsonText();
    tap("RThrowerButton");
    EXPECT_EQ(CM::curSlot, 1);
    EXPECT_EQ(selected(), std::vector<std::string>{"t_default_2"});
    EXPECT_EQ(colour("LThrowerButton"), DIM);
    EXPECT_EQ(colour("RThrowerButton"), FULL);
    // The chosen slot is a state of the panel only; the save changes when a cat is placed, not
    // when a slot is picked.
    EXPECT_EQ(saved().toJsonText(), before);
}

struct AdvertTabCase {
    const char* tab;
    const char* id;
    // Adverts seen so far over adverts needed, as the overlay writes it. The first number matches
    // the adCount set in the test, the second adPrice.
    const char* count;
    int adPrice;
};

const AdvertTabCase kAdvertTabs[] = {
    {"Tab2Button", "t_scarf", "2/5", 5},
    {"Tab3Button", "t_king", "2/8", 8},
};

TEST_F(CollectionTest, OnTheAdvertTabsALockedCatShowsItsCountAndAsksForItsAdverts) {
    SaveData save;
    save.adCount.set("t_scarf", 2);
    save.adCount.set("t_king", 2);
    openCollection(save);
    for (const AdvertTabCase& c : kAdvertTabs) {
        SCOPED_TRACE(c.tab);
        tap(c.tab);
        EXPECT_FALSE(shown("RandomCharacterButton"));
        EXPECT_FALSE(shown("CharacterAdButton"));
        EXPECT_TRUE(shown("CharacterDirection"));
        EXPECT_TRUE(mark(c.id, "LockOverlay"));
        EXPECT_TRUE(mark(c.id, "AdOverlay"));
        EXPECT_EQ(cat(c.id).findChild("AdOverlay/Count")->getComponent<Text>()->text(), c.count);
        tap(c.id);
        // Asked first: which cat and how far its adverts are.
        EXPECT_EQ(question(), Localization::format("confirm_cat_ad", {Localization::translate(c.id), "2",
                                                                      std::to_string(c.adPrice)}));
        // The manager still holds the id from an earlier request here, so it is enough that it
        // differs from this cat's.
        EXPECT_NE(AdManager::Instance()->rewardId(), c.id) << "no advert before the answer";
        tap("ConfirmYes");
        // The request records its id and price even though no advert can be shown, which lets the
        // test see what was asked for without an advert being played.
        EXPECT_EQ(AdManager::Instance()->rewardId(), c.id);
        EXPECT_EQ(AdManager::Instance()->adPrice(), c.adPrice);
        EXPECT_FALSE(saved().owns(c.id)) << "no advert is ready";
        EXPECT_FALSE(toastShown().empty()) << "the player is told no advert is ready";
    }
    // The tab keeps its mode and slot; its sprites follow it.
    EXPECT_EQ(spriteOn("Tab1Button"), "UI/tab1_closed");
    EXPECT_EQ(spriteOn("Tab3Button"), "UI/tab_opened");
    EXPECT_EQ(colour("Tab1Button"), CM::grayColor);
    EXPECT_EQ(colour("Tab3Button"), CM::activeColor);
}

TEST_F(CollectionTest, PlacingAThrowerInTheRightSlotRebuildsTheStageWithIt) {
    openCollection(owningAll({"t_siamese"}, 0));
    // The slot is chosen before the cat, because a tap on an owned cat fills whichever slot is
    // current.
    tap("RThrowerButton");
    tap("t_siamese");
    // Index 0 is the left slot and index 1 the right. Only the right one changes.
    EXPECT_EQ(saved().curThrower, (std::vector<std::string>{"t_default_1", "t_siamese"}));
    EXPECT_EQ(selected(), std::vector<std::string>{"t_siamese"});
    // Gives the stage its frames to rebuild before the shelves are read; pointers to the old
    // shelves should not be kept across this.
    frames(2);
    ASSERT_FALSE(stage->shelves.empty());
    // Each shelf carries its own pair of throwers in slot order, so the new skin has to reach all
    // of them, both as the id and as the sprite drawn.
    for (const auto& shelf : stage->shelves) {
        ASSERT_GE(shelf->throwers.size(), 2u);
        EXPECT_EQ(shelf->throwers[0]->skin(), "t_default_1");
        EXPECT_EQ(shelf->throwers[1]->skin(), "t_siamese");
        const auto* sprite = shelf->throwers[1]->getComponent<SpriteRenderer>();
        ASSERT_TRUE(sprite->hasSprite());
        EXPECT_EQ(sprite->sprite()->path, "skin/thrower/t_siamese/idle_0");
    }
    // One cat may fill both slots; placing the one already in place saves again.
    tap("LThrowerButton");
    tap("t_siamese");
    EXPECT_EQ(saved().curThrower, (std::vector<std::string>{"t_siamese", "t_siamese"}));
    int rebuilt = 0;
    // Counts only the saves that ask for a rebuild. Placing the same cat again changes no id, yet
    // it must raise exactly one.
    DataManager::Instance()->saved += [&](const SaveData&, bool rebuild) { rebuilt += rebuild ? 1 : 0; };
    tap("t_siamese");
    EXPECT_EQ(rebuilt, 1);
}

TEST_F(CollectionTest, PlacingACatcherChangesTheStagesCatcher) {
    openCollection(owningAll({"c_tiger"}, 0));
    // Switching the mode swaps the two thrower slots for the single catcher picture and refills
    // the grid from the catchers.
    tap("CatcherModeButton");
    EXPECT_TRUE(shown("CatcherImage"));
    EXPECT_FALSE(shown("LThrowerButton"));
    EXPECT_EQ(grid(), kTier1Catchers);
    tap("c_tiger");
    EXPECT_EQ(saved().curCatcher, "c_tiger");
    EXPECT_EQ(spriteOn("CatcherImage"), "skin/catcher/c_tiger/idle_0");
    // The stage's catcher is looked up only after these frames, once the change has reached the
    // stage.
    frames(2);
    ASSERT_NE(stage->catcher, nullptr);
    EXPECT_EQ(stage->catcher->skin(), "c_tiger");
}

struct DrawCase {
    const char* name;
    int coins;
    bool catcherMode;
    bool ownAll;  // every tier-1 cat of the mode is owned already
    // Whether the draw goes ahead. If not, the tap must open no question and leave the save as it
    // was.
    bool draws;
};

// 3000 and 2999 stand on either side of the price. The cases with an empty pool have coins to
// spare, so their refusal can only come from having no cat left.
const DrawCase kDraws[] = {
    {"exactly the price", 3000, false, false, true},    {"one coin short", 2999, false, false, false},
    {"nothing left to draw", 9000, false, true, false}, {"a catcher", 3500, true, false, true},
    {"no catcher left", 3500, true, true, false},
};

TEST_F(CollectionTest, TheRandomDrawTakes3000ForAnUnownedCatOfTheMode) {
    for (const DrawCase& c : kDraws) {
        SCOPED_TRACE(c.name);
        // Gives each case a new game, as the framework sets the fixture up just once per test. The
        // last case is torn down by the framework itself, so the calls stay paired.
        TearDown();
        SetUp();
        const auto& pool = c.catcherMode ? kTier1Catchers : kTier1Throwers;
        openCollection(owningAll(c.ownAll ? pool : std::vector<std::string>{}, c.coins));
        if (c.catcherMode) {
            tap("CatcherModeButton");
        }
        // A copy, not a reference, since it has to outlive the changes the draw makes.
        const SaveData before = saved();
        tap("RandomCharacterButton");
        if (c.draws) {
            EXPECT_EQ(question(),
                      Localization::format(c.catcherMode ? "confirm_draw_catcher" : "confirm_draw_thrower",
                                           {"3000"}));
            EXPECT_EQ(saved().toJsonText(), before.toJsonText()) << "nothing spent before the answer";
            tap("ConfirmYes");
        } else {
            EXPECT_FALSE(shown("ConfirmDialog"));
            // A shortfall is told as the missing amount: 2999 coins give 3000 - 2999 = 1. With
            // enough coins, the message names the mode that has nothing left.
            EXPECT_EQ(toastShown(), c.coins < 3000
                                        ? Localization::format("need_coins", {std::to_string(3000 - c.coins)})
                                        : Localization::translate(c.catcherMode ? "draw_none_left_catchers"
                                                                                : "draw_none_left_throwers"));
        }
        const SaveData after = saved();
        if (!c.draws) {
            EXPECT_EQ(after.toJsonText(), before.toJsonText());
            EXPECT_FALSE(shown("NewCatOverlay"));
            // A refused draw has no new cat, so the gift box checks below do not apply.
            continue;
        }
        EXPECT_EQ(after.coin, c.coins - 3000);
        EXPECT_EQ(coinDisplay(), std::to_string(c.coins - 3000));
        // One entry more, added at the end; that is why back() on the next line is the drawn cat.
        ASSERT_EQ(after.items.size(), before.items.size() + 1);
        const std::string drawn = after.items.back();
        // The pick is random, so the test asks only that it belongs to the pool and was not owned
        // before, not which one it is.
        EXPECT_NE(std::find(pool.begin(), pool.end(), drawn), pool.end()) << drawn;
        EXPECT_FALSE(before.owns(drawn));
        EXPECT_EQ(after.curThrower, before.curThrower) << "a drawn cat is not placed";
        EXPECT_EQ(after.curCatcher, before.curCatcher);
        // The gift box: closed, then opened on a tap with the new cat in it.
        EXPECT_TRUE(shown("NewCatOverlay"));
        EXPECT_TRUE(shown("Closed"));
        EXPECT_FALSE(shown("Opened"));
        // The box opens by a tap of its own; until then the picture of the cat stays hidden.
        tap("Closed");
        ASSERT_TRUE(shown("Opened"));
        GameObject& picture = *object("Opened")->findChild("Image");
        const std::string library = c.catcherMode ? "skin/catcher/" : "skin/thrower/";
        // A catcher is presented without its basket, in a frame narrower than the thrower's square
        // one, hence the different sprite and size.
        EXPECT_EQ(picture.getComponent<Image>()->sprite->path,
                  library + drawn + (c.catcherMode ? "/no_basket_0" : "/idle_0"));
        EXPECT_EQ(picture.rectSize(), c.catcherMode ? (Vec2{168, 200}) : (Vec2{200, 200}));
        tap("Hooray!");
        EXPECT_FALSE(shown("NewCatOverlay"));
        EXPECT_FALSE(mark(drawn, "LockOverlay")) << "the grid shows it as had";
        // The next presentation starts with the closed box again.
        CM::ShowNewCat(drawn);
        EXPECT_TRUE(shown("Closed"));
        EXPECT_FALSE(shown("Opened"));
    }
}

TEST_F(CollectionTest, TheCollectionAdvertAsksForCoins) {
    openCollection({});
    tap("CharacterAdButton");
    // The reward id is set by the first tap. Unlike a locked cat's adverts, this one is asked for
    // without a confirmation.
    EXPECT_EQ(AdManager::Instance()->rewardId(), "coin1000");
}

// --- the catalogue and the cats' art ------------------------------------------------

TEST(CharacterCatalogueTest, TheCatsAreEnoughAndEachHasItsFramesUnderBothPaths) {
    // Reads the real catalogue rather than a sample, so an edit to the data or the art can fail
    // here.
    auto text = Assets::loadText(CM::CATALOGUE);
    ASSERT_TRUE(text.isOk()) << text.error();
    auto data = CharacterData::parse(text.value(), CM::CATALOGUE);
    ASSERT_TRUE(data.isOk()) << data.error();
    std::map<std::pair<int, int>, int> counts;  // (tier, type) -> cats
    std::set<std::string> ids;
    for (const CharacterItem& c : data.value().items) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(ids.insert(c.id).second) << "listed twice";
        ++counts[{c.tier, c.type}];
        const bool thrower = c.type == CM::THROWER;
        // The category and label pairs a cat's library has to supply: four for a thrower, six for
        // a catcher, which can also catch, miss and appear without its basket.
        const std::vector<std::pair<const char*, const char*>> frames =
            thrower ? std::vector<std::pair<const char*, const char*>>{{"idle", "0"},
                                                                       {"throw", "0"},
                                                                       {"throw", "1"},
                                                                       {"throw", "2"}}
                    : std::vector<std::pair<const char*, const char*>>{{"idle", "0"},  {"catch", "0"},
                                                                       {"catch", "1"}, {"miss", "0"},
                                                                       {"miss", "1"},  {"no_basket", "0"}};
        // The same library is loaded under two spellings that differ in case, and both have to
        // give the full set of frames.
        for (const std::string prefix :
             {thrower ? "skin/thrower/" : "skin/catcher/", thrower ? "Skin/Thrower/" : "Skin/Catcher/"}) {
            auto lib = SpriteLibrary::load(prefix + c.id);
            ASSERT_TRUE(lib.isOk()) << lib.error();
            for (const auto& [category, label] : frames) {
                auto s = lib.value().getSprite(category, label);
                ASSERT_TRUE(s.has_value()) << prefix << c.id << " " << category << " " << label;
                // The frames of one type share one size, 160 x 150 for throwers and 180 x 160 for
                // catchers; new art has to keep to it.
                EXPECT_EQ(s->pixelWidth, thrower ? 160 : 180);
                EXPECT_EQ(s->pixelHeight, thrower ? 150 : 160);
            }
        }
    }
    // A fresh save has t_default_1 and t_default_2 in its slots, and c_default heads the catchers'
    // grid, so these ids must not disappear from the catalogue.
    for (const std::string id : {"c_default", "t_default_1", "t_default_2"}) {
        EXPECT_TRUE(ids.count(id)) << id;
    }
    // The sum of the minimums below: 5 + 3 for tier 1, and 2 + 1 for each of tiers 2 and 3. Raise
    // it together with them.
    EXPECT_GE(ids.size(), 14u);
    EXPECT_GE((counts[{1, CM::THROWER}]), 5);
    EXPECT_GE((counts[{1, CM::CATCHER}]), 3);
    for (int tier : {2, 3}) {
        EXPECT_GE((counts[{tier, CM::THROWER}]), 2) << tier;
        EXPECT_GE((counts[{tier, CM::CATCHER}]), 1) << tier;
    }
}

TEST(CharacterCatalogueTest, NoTwoAssetPathsDifferOnlyByCase) {
    std::map<std::string, std::string> seen;
    // The walk visits folders as well as files, so two folders whose names differ only by case are
    // caught too.
    for (const auto& e : std::filesystem::recursive_directory_iterator(Assets::root())) {
        std::string rel = std::filesystem::relative(e.path(), Assets::root()).generic_string();
        std::string folded = rel;
        // The cast to unsigned char matters: std::tolower is undefined for negative values, which
        // a plain char can hold for bytes above 127.
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        // emplace keeps the entry that is there already, so on a clash it->second is the earlier
        // path and the message can name both.
        auto [it, fresh] = seen.emplace(folded, rel);
        EXPECT_TRUE(fresh) << rel << " and " << it->second << " are one path where case is ignored";
    }
}

struct CharacterCatalogueCase {
    const char* text;
    // An empty list means that the text as a whole must be refused. A row about a skipped entry
    // therefore needs at least one good cat beside the wrong one.
    std::vector<std::string> shown;  // the ids kept, in order
    // Empty text means that nothing may be skipped.
    const char* error;               // a part of the reason an entry is left out, or of the error
};

// One wrong cat is left out with where it stands and why, and the others
// still show; only text that is no catalogue is refused.
const CharacterCatalogueCase kCharacterCatalogues[] = {
    {R"({"items":[{"id":"t_a","tier":1,"type":1},{"id":"c_a","tier":3,"type":2}]})", {"t_a", "c_a"}, ""},
    {R"({"items":[{"id":"t_a","tier":4,"type":1},{"id":"t_b","tier":1,"type":1}]})",
     {"t_b"},
     "items[0] (t_a): tier 4 is not 1, 2 or 3"},
    {R"({"items":[{"id":"c_a","tier":1,"type":1},{"id":"t_b","tier":1,"type":1}]})",
     {"t_b"},
     "starts with \"t_\""},
    {R"({"items":[{"id":"t_b","tier":1,"type":1},{"id":"t_a","tier":1,"type":2}]})",
     {"t_b"},
     "starts with \"c_\""},
    {R"({"items":[{"id":"t_a","tier":1,"type":7},{"id":"c_b","tier":2,"type":2}]})", {"c_b"}, "type 7"},
    {R"({"items":[{"tier":1,"type":1},{"id":"t_b","tier":1,"type":1}]})",
     {"t_b"},
     "items[0] has no text \"id\""},
    {R"({"items":[{"id":"t_b","tier":1,"type":1},{"id":"t_b","tier":2,"type":1}]})",
     {"t_b"},
     "items[1] (t_b): the id is listed before"},
    {R"({"items":[{"id":"t_b","tier":1,"type":1},"t_c"]})", {"t_b"}, "items[1] is not an object"},
    {R"({"cats":[]})", {}, "no \"items\" array"},
    {R"({"items":[)", {}, "not valid JSON"},
};

TEST(CharacterCatalogueTest, AWrongEntryIsLeftOutWithItsPathAndTheOthersAreShown) {
    for (const auto& c : kCharacterCatalogues) {
        SCOPED_TRACE(c.text);
        auto data = CharacterData::parse(c.text, "data/data_character");
        if (c.shown.empty()) {
            ASSERT_FALSE(data.isOk());
            // The path handed to parse() has to come back in the error, so that the reader knows
            // which catalogue is meant.
            EXPECT_NE(data.error().find("data/data_character"), std::string::npos) << data.error();
            EXPECT_NE(data.error().find(c.error), std::string::npos) << data.error();
            continue;
        }
        ASSERT_TRUE(data.isOk()) << data.error();
        std::vector<std::string> ids;
        for (const CharacterItem& item : data.value().items) ids.push_back(item.id);
        // The good entries keep their order from the text. Where an id is listed twice the first
        // one stays, so t_b appears once.
        EXPECT_EQ(ids, c.shown);
        if (*c.error == '\0') {
            EXPECT_TRUE(data.value().skipped.empty());
        } else {
            // Each of these rows holds one wrong entry, and it must give one reason, not several.
            ASSERT_EQ(data.value().skipped.size(), 1u);
            const std::string& why = data.value().skipped.front();
            // find() returning 0 means the reason begins with the path; the row's text then has to
            // follow somewhere after it, such as "items[1] is not an object".
            EXPECT_EQ(why.find("data/data_character: "), 0u) << why;
            EXPECT_NE(why.find(c.error), std::string::npos) << why;
        }
    }
}

}  // namespace
}  // namespace sc
