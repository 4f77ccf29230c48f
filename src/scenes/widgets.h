#pragma once
// Building blocks of the game's screens: texts, images, buttons, panels, and
// the stage's own user interface.

#include <optional>
#include <string>

#include "platform/engine.h"

namespace sc::scenes {

constexpr std::uint32_t INK = 0x5b3a36;    // outlines and text
constexpr std::uint32_t CREAM = 0xfff4e2;  // light text
constexpr std::uint32_t PINK = 0xe67f9c;
// Text on the orange buttons: the ink itself, as light text on orange reads
// at under 2:1.
constexpr std::uint32_t BUTTON_INK = INK;

// A sprite asset, or none with an error in the log.
std::optional<Sprite> loadSprite(const char* path);
GameObject& uiObject(GameObject& parent, const std::string& name, Vec2 at, Vec2 size);
Text& label(GameObject& parent, const std::string& name, const std::string& text, Vec2 at, int size,
            std::uint32_t color = INK, Vec2 box = {480, 100});
// A label showing a localisation term in the player's language, redrawn when
// the language changes.
Text& localized(GameObject& parent, const std::string& name, const char* term, Vec2 at, int size,
                std::uint32_t color = INK, Vec2 box = {440, 60});
Image& image(GameObject& parent, const std::string& name, const char* sprite, Vec2 at, Vec2 size);
Button& button(GameObject& parent, const std::string& name, const std::string& text, Vec2 at,
               Vec2 size = {300, 92});
// A button whose label shows a localisation term in the player's language.
Button& termButton(GameObject& parent, const std::string& name, const char* term, Vec2 at,
                   Vec2 size = {300, 92});
// A full-screen dimmer with a card on it; returns the card.
GameObject& panel(GameObject& parent, const std::string& name, const std::string& title, GameObject*& root);
GameObject& canvas(Scene& scene, const std::string& name, int order);

struct StageUI {
    Ref<GameObject> canvas;
    Ref<Text> life, score, hiScore, speed, countdown, result;
    Ref<GameObject> nextQueueSign;
    Ref<GameObject> pauseButton;
    Ref<GameObject> swipeToPlay, swipeToContinue;
    Ref<GameObject> catchTexts;  // where praise texts are placed
    Ref<GameObject> pausePanel, gameoverPanel;
    Ref<Button> resumeButton, pauseEndButton, gameoverEndButton;
};

StageUI buildStageUI(Scene& scene);

}  // namespace sc::scenes
