// The song panel in the real game, touched as a player touches it: the list,
// the marks of each song, previews, buying, the advert button and choosing
// the stage's song.

#include <gtest/gtest.h>

#include "platform/localization.h"

#include "charts/chart.h"
#include "menu/song_manager.h"
#include "online/ad_manager.h"
#include "support/menu_fixture.h"
#include "support/switches.h"

namespace sc {
namespace {

// Each test builds a save, hands it to openShop and then works the panel by tapping objects by
// name, a song's button being named by the song's id. What a tap did is read back from three
// sides: the scene's objects, the static state of SongManager and the stored save. The helpers
// look a button up again at each call, so they show the state after the latest tap.
class SongShopTest : public test::MenuGameTest {
protected:
    // The save goes in before the panel is opened, so the first look at the list already reflects
    // it. It is taken by value, so a test that passes a named save keeps its own copy.
    void openShop(SaveData save) {
        startWith(std::move(save));
        tap("MusicButton");
    }
    GameObject& songButton(const std::string& id) {
        GameObject* o = object(id);
        EXPECT_NE(o, nullptr) << id;
        return *o;
    }
    // A child that does not exist gives false just like one that is switched off, so a false
    // result alone does not tell the two apart.
    bool childShown(const std::string& id, const char* child) {
        GameObject* c = songButton(id).findChild(child);
        return c && c->activeSelf();
    }
    Color colour(const std::string& id) { return songButton(id).getComponent<Image>()->color; }
    // With no such button the text "<hidden>" makes the comparison fail with a readable message
    // instead of following a null pointer.
    std::string priceText(const char* button) {
        GameObject* b = GameObject::find(button);
        return b ? b->findChild("Price")->getComponent<Text>()->text() : "<hidden>";
    }
    // False also when the button is not found; the first test therefore checks that SelectButton
    // is shown before it expects it to be disabled.
    bool interactable(const char* button) {
        GameObject* b = GameObject::find(button);
        return b && b->getComponent<Button>()->interactable();
    }
    AudioSource& preview(const std::string& id) { return *songButton(id).getComponent<AudioSource>(); }
};

constexpr Color PICKED = Color::rgb(0xfcd3ce);
constexpr Color OTHER = Color::rgb(0xf5ebd9);

// Only a best score is put in the save. That the song is owned and current has to come from the
// defaults of SaveData.
TEST_F(SongShopTest, AtFirstTheDefaultSongIsPickedOwnedAndCurrent) {
    SaveData save;
    save.hiScore.set("s_happy_family", 87);
    openShop(save);
    EXPECT_EQ(colour("s_happy_family"), PICKED);
    EXPECT_TRUE(childShown("s_happy_family", "Foot"));
    EXPECT_TRUE(childShown("s_happy_family", "Label"));
    EXPECT_TRUE(childShown("s_happy_family", "HiScore"));
    EXPECT_FALSE(childShown("s_happy_family", "Lock"));
    EXPECT_EQ(songButton("s_happy_family").findChild("HiScore")->getComponent<Text>()->text(), "87");
    // Its title comes from the song's term.
    EXPECT_EQ(songButton("s_happy_family").getComponentInChildren<Text>()->text(), "Happy Family");
    // An owned song offers Select in place of the two ways to get it. Select is disabled here
    // because the picked song is already the stage's song.
    EXPECT_TRUE(shown("SelectButton"));
    EXPECT_FALSE(interactable("SelectButton"));
    EXPECT_FALSE(shown("PurchaseButton"));
    EXPECT_FALSE(shown("AdButton"));
    // A locked song: its lock, no best score, no paw, the other colour.
    EXPECT_EQ(colour("s_teacup_waltz"), OTHER);
    EXPECT_TRUE(childShown("s_teacup_waltz", "Lock"));
    EXPECT_FALSE(childShown("s_teacup_waltz", "HiScore"));
    EXPECT_FALSE(childShown("s_teacup_waltz", "Label"));
    EXPECT_FALSE(childShown("s_teacup_waltz", "Foot"));
}

// The height is 90 for each song plus 40 over, so 10 songs would need 940. Buttons go down from
// zero: the third, at index 2, sits at y = -180. Their order and names must follow the catalogue,
// since the other tests tap a song by its id.
TEST_F(SongShopTest, TheListIsAsTallAsItsSongsWithButtonsNinetyApart) {
    openShop({});
    const auto& songs = SongManager::_songData.items;
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(SongManager::_songButtons.size(), songs.size());
    const GameObject& content = *SongManager::_songButtons.front()->gameObject().parent();
    EXPECT_FLOAT_EQ(content.rectSize().y, static_cast<float>(songs.size()) * 90.0f + 40.0f);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const GameObject& b = SongManager::_songButtons[i]->gameObject();
        EXPECT_EQ(b.name(), songs[i].id);
        EXPECT_EQ(b.localPosition(), (Vec2{0.0f, -90.0f * static_cast<float>(i)}));
    }
}

// What the panel should show for one song that is not owned. The progress text is the adverts
// counted over the adverts needed, while adPrice is the number needed alone.
struct LockedCase {
    const char* id;
    int adverts;  // counted so far
    const char* price;
    const char* progress;
    int adPrice;
};

// The counts match those the test puts in the save. The second song gets no entry there, so a
// missing count has to read as 0 and give "(0/5)".
const LockedCase kLocked[] = {
    {"s_teacup_waltz", 2, "3000", "(2/3)", 3},   // tier 1
    {"s_rooftop_chase", 0, "5000", "(0/5)", 5},  // tier 2
    {"s_fishbone_funk", 4, "5000", "(4/5)", 5},  // tier 2, scrolled to
};

// All the songs are tapped in one opening of the panel, so each round also shows that price,
// progress and colours follow the pick from one song to the next.
TEST_F(SongShopTest, ALockedSongShowsItsPriceAndAdvertProgressAndAsksForItsAdvert) {
    SaveData save;
    save.adCount.set("s_teacup_waltz", 2);
    save.adCount.set("s_fishbone_funk", 4);
    openShop(save);
    for (const LockedCase& c : kLocked) {
        SCOPED_TRACE(c.id);
        tap(c.id);
        EXPECT_EQ(colour(c.id), PICKED);
        EXPECT_EQ(colour("s_happy_family"), OTHER);
        EXPECT_FALSE(shown("SelectButton"));
        EXPECT_EQ(priceText("PurchaseButton"), c.price);
        EXPECT_EQ(priceText("AdButton"), c.progress);
        // The request is recorded even though no advert can be shown, which is what lets the test
        // see it. The price handed over is the full number, not what remains: with 2 of 3 counted
        // it is still 3.
        tap("AdButton");
        EXPECT_EQ(AdManager::Instance()->rewardId(), c.id);
        EXPECT_EQ(AdManager::Instance()->adPrice(), c.adPrice);
        EXPECT_FALSE(saved().owns(c.id)) << "no advert is ready: nothing is granted";
    }
}

// One attempt to buy. The coins left are the coins less the price after a purchase, and the
// untouched coins otherwise.
struct BuyCase {
    const char* id;
    int coins;
    bool bought;
    int left;
};

// The last row has coins to spare: 7321 - 5000 leaves 2321.
const BuyCase kBuys[] = {
    {"s_teacup_waltz", 3000, true, 0},      // exactly the tier-1 price
    {"s_teacup_waltz", 2999, false, 2999},  // one coin less
    {"s_moonlit_nap", 5000, true, 0},       // exactly the tier-2 price
    {"s_moonlit_nap", 4999, false, 4999},  {"s_moonlit_nap", 7321, true, 2321},
};

TEST_F(SongShopTest, BuyingTakesExactlyThePriceAndNeedsAllOfIt) {
    for (const BuyCase& c : kBuys) {
        SCOPED_TRACE(std::string(c.id) + " with " + std::to_string(c.coins));
        // The framework sets the fixture up once for the whole test. Tearing down first keeps the
        // calls in pairs: the first round ends that unused game, and the last round's game is
        // ended by the framework.
        TearDown();
        SetUp();  // a fresh game and data folder for each case
        SaveData save;
        save.coin = c.coins;
        openShop(save);
        tap(c.id);
        tap("PurchaseButton");
        // One side is made a std::string so that the text is compared and not two pointers.
        const int price = c.id == std::string("s_teacup_waltz") ? 3000 : 5000;
        if (c.bought) {
            // Asked first, with what is bought and its price; nothing is spent yet.
            EXPECT_EQ(question(), Localization::format("confirm_buy_song", {Localization::translate(c.id),
                                                                            std::to_string(price)}));
            EXPECT_EQ(saved().coin, c.coins);
            tap("ConfirmYes");
            EXPECT_FALSE(shown("ConfirmDialog"));
        } else {
            EXPECT_FALSE(shown("ConfirmDialog"));
            // The message names what is missing, not the price: with 2999 coins for a price of
            // 3000 it asks for 1.
            EXPECT_EQ(toastShown(), Localization::format("need_coins", {std::to_string(price - c.coins)}));
        }
        // Read after either outcome, so that a refused purchase is held to the same checks as a
        // completed one.
        const SaveData after = saved();
        EXPECT_EQ(after.coin, c.left);
        EXPECT_EQ(after.owns(c.id), c.bought);
        EXPECT_EQ(after.curSong, "s_happy_family") << "buying does not choose the song";
        EXPECT_EQ(coinDisplay(), std::to_string(c.left));
        // The lock goes but no paw appears, because the song is owned without being current. For
        // the same reason Select is enabled here, unlike for the default song.
        if (c.bought) {
            EXPECT_FALSE(childShown(c.id, "Lock"));
            EXPECT_FALSE(childShown(c.id, "Foot"));
            EXPECT_TRUE(shown("SelectButton"));
            EXPECT_TRUE(interactable("SelectButton"));
            EXPECT_FALSE(shown("PurchaseButton"));
        } else {
            EXPECT_TRUE(childShown(c.id, "Lock"));
            EXPECT_TRUE(shown("PurchaseButton"));
        }
    }
}

// Cancel, or the back key, leaves the coins and the song as they were; the
// panel under the question stays open.
TEST_F(SongShopTest, ACancelledPurchaseSpendsNothing) {
    SaveData save;
    // More than the price of 3000, so that the tap leads to the question and not to the message
    // about missing coins.
    save.coin = 4000;
    openShop(save);
    tap("s_teacup_waltz");
    // Both ways run in the same opening of the panel, so the first cancel must also leave the
    // purchase button usable for the second.
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "back key" : "Cancel");
        tap("PurchaseButton");
        ASSERT_TRUE(shown("ConfirmDialog"));
        if (byKey) {
            driver->pressEscape();
        } else {
            tap("ConfirmNo");
        }
        EXPECT_FALSE(shown("ConfirmDialog"));
        // The back key may close only the topmost thing. With no question open the same key closes
        // the panel, as the preview test relies on.
        EXPECT_EQ(Master::openedPanel(), std::optional<std::string>("Music"));
        EXPECT_EQ(saved().coin, 4000);
        EXPECT_FALSE(saved().owns("s_teacup_waltz"));
    }
}

// The song has to be bought first, since Select is offered only for an owned song; 3000 coins just
// cover it.
TEST_F(SongShopTest, ChoosingABoughtSongRebuildsTheStageWithItsChartAndClosesThePanel) {
    SaveData save;
    save.coin = 3000;
    openShop(save);
    tap("s_lazy_sunbeam");
    tap("PurchaseButton");
    tap("ConfirmYes");
    tap("SelectButton");
    EXPECT_EQ(Master::openedPanel(), std::nullopt);
    EXPECT_EQ(saved().curSong, "s_lazy_sunbeam");
    // The stage is looked at only after two frames have run, which gives the rebuild time to take
    // place.
    frames(2);
    ASSERT_TRUE(stage->tab.has_value());
    EXPECT_EQ(stage->saveData.curSong, "s_lazy_sunbeam");
    // The chart the stage holds is the song's own, read here on its own.
    auto text = Assets::loadText("song/s_lazy_sunbeam/chart");
    ASSERT_TRUE(text.isOk());
    auto tab = Tab::parse(text.value(), "chart");
    ASSERT_TRUE(tab.isOk());
    // The charts are compared by track count, notes in the first track and tempo, not note by
    // note. The count must agree before the first tracks are compared.
    ASSERT_EQ(stage->tab->tracks.size(), tab.value().tracks.size());
    EXPECT_EQ(stage->tab->tracks[0].notes.size(), tab.value().tracks[0].notes.size());
    EXPECT_FLOAT_EQ(stage->tab->bpm, tab.value().bpm);
    // Reopened, the list shows the paw on the new song and keeps its choice.
    tap("MusicButton");
    EXPECT_TRUE(childShown("s_lazy_sunbeam", "Foot"));
    EXPECT_FALSE(childShown("s_happy_family", "Foot"));
    EXPECT_FALSE(interactable("SelectButton"));
}

TEST_F(SongShopTest, PreviewsStreamPlayOneAtATimeAndStopWhenThePanelCloses) {
    openShop({});
    // A streamed clip keeps no decoded samples, so its pcm is empty while its length is known all
    // the same.
    for (const auto& b : SongManager::_songButtons) {
        const AudioClip& clip = b->getComponent<AudioSource>()->clip();
        EXPECT_TRUE(clip.streamed()) << b->gameObject().name();
        EXPECT_TRUE(clip.pcm().empty());
        EXPECT_GT(clip.length(), 30.0);
    }
    tap("s_teacup_waltz");
    EXPECT_TRUE(preview("s_teacup_waltz").isPlaying());
    tap("s_rooftop_chase");
    EXPECT_FALSE(preview("s_teacup_waltz").isPlaying());
    EXPECT_TRUE(preview("s_rooftop_chase").isPlaying());
    // With the music off a touch picks the song silently and still stops the
    // one playing.
    test::saveSwitch(&SaveData::isMusicAvailable, false);
    tap("s_happy_family");
    EXPECT_FALSE(preview("s_rooftop_chase").isPlaying());
    EXPECT_FALSE(preview("s_happy_family").isPlaying());
    EXPECT_EQ(colour("s_happy_family"), PICKED);
    test::saveSwitch(&SaveData::isMusicAvailable, true);
    tap("s_teacup_waltz");
    ASSERT_TRUE(preview("s_teacup_waltz").isPlaying());
    // Taken while the panel is open, so the last check needs no lookup in a closed panel. It does
    // need the button to outlive the closing.
    AudioSource* playing = &preview("s_teacup_waltz");
    driver->pressEscape();
    EXPECT_FALSE(playing->isPlaying());
}

// The save both owns and has chosen an id the catalogue lacks. Opening the panel must still leave
// a valid pick, the first listed song.
TEST_F(SongShopTest, ASavedSongNotInTheCatalogueLeavesTheFirstSongPicked) {
    SaveData save;
    save.curSong = "s_gone_missing";
    save.items.push_back("s_gone_missing");
    startWith(save);
    tap("MusicButton");
    ASSERT_TRUE(SongManager::selectedSong.has_value());
    EXPECT_EQ(SongManager::selectedSong->id, SongManager::_songData.items.front().id);
}

// An empty list of ids means the whole text is refused and the error is the parser's. With ids
// listed, the error is the reason for the one entry skipped, or empty if none was.
struct CatalogueCase {
    const char* text;
    std::vector<std::string> listed;  // the ids kept, in order
    const char* error;                // a part of the reason an entry is left out, or of the error
};

// A wrong entry is left out with where it stands and why; the others are
// listed. Only text that is no catalogue, or holds no song, is refused.
const CatalogueCase kCatalogues[] = {
    {R"({"items":[{"id":"s_a","title":"A","tier":1,"length":3}]})", {"s_a"}, ""},
    {R"({"items":[{"id":"s_a","tier":3}]})", {"s_a"}, ""},  // listed without a price
    {R"({"items":[{"id":"a_song","tier":1},{"id":"s_b","tier":2}]})", {"s_b"}, "items[0]: \"id\""},
    {R"({"items":[{"id":"s_a","tier":1},{"id":"s_b","tier":"one"}]})", {"s_a"}, "items[1] (s_b): \"tier\""},
    {R"({"items":[7,{"id":"s_b","tier":1}]})", {"s_b"}, "items[0] is not an object"},
    {R"({"items":[{"id":"s_a","tier":1},{"id":"s_a","tier":2}]})",
     {"s_a"},
     "items[1] (s_a): the id is listed before"},
    {R"({"items":[]})", {}, "no songs"},
    {R"({"items":[{"id":"nope","tier":1}]})", {}, "no songs; data/data_song: items[0]"},
    {R"({"songs":[]})", {}, "no \"items\" array"},
    {R"({"items":[{"id":"s_a","tier":1)", {}, "not valid JSON"},
};

TEST(SongCatalogueTest, AWrongEntryIsLeftOutWithItsPathAndTheOthersAreListed) {
    for (const CatalogueCase& c : kCatalogues) {
        SCOPED_TRACE(c.text);
        auto data = SongData::parse(c.text, "data/data_song");
        // Nothing listed means a refusal, and the message must name the source as well as the
        // reason. If the only entry is wrong, its own reason follows "no songs".
        if (c.listed.empty()) {
            ASSERT_FALSE(data.isOk());
            EXPECT_NE(data.error().find("data/data_song"), std::string::npos) << data.error();
            EXPECT_NE(data.error().find(c.error), std::string::npos) << data.error();
            continue;
        }
        ASSERT_TRUE(data.isOk()) << data.error();
        std::vector<std::string> ids;
        for (const SongItem& s : data.value().items) ids.push_back(s.id);
        EXPECT_EQ(ids, c.listed);
        if (*c.error == '\0') {
            EXPECT_TRUE(data.value().skipped.empty());
        } else {
            ASSERT_EQ(data.value().skipped.size(), 1u);
            const std::string& why = data.value().skipped.front();
            // Position 0 means that the reason starts with the source's path, not merely that it
            // contains it.
            EXPECT_EQ(why.find("data/data_song: "), 0u) << why;
            EXPECT_NE(why.find(c.error), std::string::npos) << why;
        }
    }
    // A tier without a price gives no value, which keeps such a song from being sold for 0. The
    // advert count does have a fallback: the unknown tier 7 needs 5, as tier 2 does.
    EXPECT_EQ(SongManager::priceOf(3), std::nullopt);
    EXPECT_EQ(SongManager::adCountOf(7), 5);
}

}  // namespace
}  // namespace sc

namespace sc {
namespace {

class ShippedSongsTest : public test::HeadlessTest {};

// Every song of the shop has a price, its audio and a title in each language.
TEST_F(ShippedSongsTest, EverySongHasAPriceItsAudioAndATitle) {
    auto text = Assets::loadText(SongManager::CATALOGUE);
    ASSERT_TRUE(text.isOk()) << text.error();
    auto data = SongData::parse(text.value(), SongManager::CATALOGUE);
    ASSERT_TRUE(data.isOk()) << data.error();
    // The language is a global setting, so it is set once for each pass over the songs.
    for (const std::string& language : Localization::languages()) {
        Localization::setLanguage(language);
        for (const SongItem& s : data.value().items) {
            SCOPED_TRACE(s.id + " in " + language);
            EXPECT_TRUE(SongManager::priceOf(s.tier).has_value());
            // Getting the id itself back is taken as a missing term.
            EXPECT_NE(Localization::translate(s.id), s.id) << "no title term";
            // The catalogue holds a single title, the English one, so only that language can be
            // compared with it.
            if (language == "English") {
                EXPECT_EQ(Localization::translate(s.id), s.title);
            }
            auto manifest = Assets::loadJson("song/" + s.id);
            ASSERT_TRUE(manifest.isOk()) << manifest.error();
            EXPECT_TRUE(AudioClip::stream(manifest.value()["audioClip"].get<std::string>()).isOk());
        }
    }
    // Put back because the setting outlives this test and others expect English titles, such as
    // "Happy Family".
    Localization::setLanguage("English");
}

}  // namespace
}  // namespace sc
