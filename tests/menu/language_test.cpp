// Every text a player sees is in the player's language: the test walks every
// panel, overlay and dialog of the game, switching the language live from
// the settings panel both ways, and fails on any shown text that is not the
// current language's form of a localisation term (numbers and player names
// aside).

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "menu/character_manager.h"
#include "online/rating_manager.h"
#include "platform/assets.h"
#include "platform/games_service.h"
#include "platform/localization.h"
#include "services/local_review_flow.h"
#include "support/menu_fixture.h"

namespace sc {
namespace {

// The table's texts in one language, as patterns: a parameter ("{0}",
// "{[mul]}") stands for any text.
std::vector<std::regex> termPatterns(const std::string& language) {
    std::vector<std::regex> out;
    const Json table = Assets::loadJson("data/localization").value();
    for (const auto& [term, texts] : table["terms"].items()) {
        const std::string text = texts.value(language, std::string());
        std::string pattern;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '{') {
                const std::size_t close = text.find('}', i);
                if (close != std::string::npos) {
                    pattern += "(.+?)";
                    i = close;
                    continue;
                }
            }
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
                pattern += '\\';
            }
            pattern += c;
        }
        out.emplace_back(pattern);
    }
    return out;
}

// Digits and signs: coins, scores, counts, "(2/5)", "X 1.25", "<", ">".
bool isNumberLike(const std::string& text) {
    static const std::regex number(R"([0-9 ./()+:%<>xX-]*)");
    return std::regex_match(text, number);
}

class LanguageTest : public test::MenuGameTest {
protected:
    void SetUp() override {
        MenuGameTest::SetUp();
        engine->services().reviewFlow = std::make_shared<services::LocalReviewFlow>();
    }

    // Every text drawn now (active, not empty), with its object's path.
    std::vector<std::pair<std::string, std::string>> shownTexts() {
        std::vector<std::pair<std::string, std::string>> out;
        forEachObject([&out](GameObject& o) {
            if (!o.activeInHierarchy() || o.isDestroying()) return;
            std::string path = o.name();
            for (const GameObject* p = o.parent(); p; p = p->parent()) path = p->name() + "/" + path;
            if (const Text* t = o.getComponent<Text>(); t && t->enabled() && !t->text().empty()) {
                out.emplace_back(path, t->text());
            }
            if (const InputField* f = o.getComponent<InputField>(); f && f->text().empty()) {
                out.emplace_back(path + " (placeholder)", f->placeholder);
            }
        });
        return out;
    }

    // Fails on each shown text that is not a term of the language.
    void expectAllTerms(const std::string& where) {
        SCOPED_TRACE(where + " in " + language);
        const auto patterns = termPatterns(language);
        // Names a player gives or reads: the own name, and each language's
        // button in its own words.
        const std::set<std::string> names{GamesService::playerName(), "English", "한국어"};
        for (const auto& [path, text] : shownTexts()) {
            if (isNumberLike(text) || names.count(text)) continue;
            const bool isTerm = std::any_of(patterns.begin(), patterns.end(), [&text](const std::regex& p) {
                return std::regex_match(text, p);
            });
            EXPECT_TRUE(isTerm) << path << " shows \"" << text << "\", no " << language << " term";
        }
    }

    static void visit(GameObject& o, const std::function<void(GameObject&)>& fn) {
        fn(o);
        for (std::size_t i = 0; i < o.childCount(); ++i) visit(o.child(i), fn);
    }
    static void forEachObject(const std::function<void(GameObject&)>& fn) {
        for (int s = 0; s < SceneManager::sceneCount(); ++s) {
            Scene* scene = SceneManager::sceneAt(s);
            for (std::size_t i = 0; scene && i < scene->rootCount(); ++i) visit(scene->root(i), fn);
        }
    }

    void chooseLanguage(const std::string& name, const char* button) {
        tap("SettingButton");
        tap("LanguageButton");
        expectAllTerms("the language buttons");
        tap(button);
        language = name;
        ASSERT_EQ(Localization::language(), name);
        expectAllTerms("the settings panel after the switch");
        tap("CloseButton");
    }

    // Every panel, overlay and dialog, one after the other.
    void walk() {
        expectAllTerms("the standby screen");
        for (const char* panel :
             {"MusicButton", "CharacterButton", "StoreButton", "SettingButton", "RankingButton"}) {
            tap(panel);
            expectAllTerms(panel);
            if (std::string(panel) == "MusicButton") {
                tap("s_teacup_waltz");
                expectAllTerms("a locked song");
                tap("PurchaseButton");
                expectAllTerms("the purchase question");
                tap("ConfirmNo");
            }
            if (std::string(panel) == "CharacterButton") {
                for (const char* tab : {"Tab2Button", "Tab3Button", "Tab1Button"}) {
                    tap(tab);
                    expectAllTerms(tab);
                }
                tap("RandomCharacterButton");
                expectAllTerms("the draw question");
                tap("ConfirmYes");
                expectAllTerms("the closed gift");
                tap("Closed");
                expectAllTerms("the opened gift");
                tap("CloseNewCat");
                tap("CatcherModeButton");
                expectAllTerms("the catchers");
                tap("ThrowerModeButton");
            }
            if (std::string(panel) == "SettingButton") {
                tap("ContactButton");
                frames(2);
                expectAllTerms("the review dialog");
                tap("NotNow");
                tap("CalibrateButton");
                expectAllTerms("the audio offset");
                tap("OffsetBackButton");
                tap("CartoonButton");
                expectAllTerms("the intro cartoon");
                for (int page = 0; page < 14; ++page) tap("Cartoon");
                tap("BirthDateButton");
                expectAllTerms("the birth date");
                tap("AgeOkButton");
            }
            tap("CloseButton");
        }
        RatingManager* rating = RatingManager::Instance();
        ASSERT_NE(rating, nullptr);
        rating->showRating();
        for (int page = 1; page <= 3; ++page) {
            rating->setPage(page);
            frames(1);
            expectAllTerms("the rating dialog, page " + std::to_string(page));
        }
        rating->CloseRating();
        // A play: the pause panel, the game over, and the standby after it.
        driver->swipe();
        frames(30);
        stage->setGamePaused(true);
        frames(1);
        expectAllTerms("the pause panel");
        stage->setGamePaused(false);
        stage->setLife(0);
        frames(2);
        expectAllTerms("the game over");
        stage->finishGame();
        frames(3);
        expectAllTerms("the standby after a play");
    }

    std::string language = "English";
};

TEST_F(LanguageTest, EveryShownTextIsATermOfTheLanguageChosenLiveBothWays) {
    Localization::setLanguage("English");
    SaveData save;
    save.coin = 9000;
    startWith(save);
    walk();
    chooseLanguage("Korean", "KoreanButton");
    walk();
    chooseLanguage("English", "EnglishButton");
    walk();
}

}  // namespace
}  // namespace sc
