#pragma once
// The menu's button bar and panels, each panel built by its own function on
// its card. Every panel's root carries a Panel component; its card is the
// child "PanelUI" and has a title, a close button ("CloseButton") and an
// empty "Content" object where the panel's own widgets go.

#include <string>

#include "menu/master.h"
#include "platform/engine.h"

namespace sc::scenes {

// The card's size, canvas pixels; the coin display stays visible above it.
constexpr float PANEL_WIDTH = 500.0f;
constexpr float PANEL_HEIGHT = 700.0f;
constexpr float PANEL_Y = -40.0f;

// The bar of "MusicButton", "CharacterButton", "StoreButton", "SettingButton"
// and "RankingButton"; each opens its panel.
GameObject& buildButtonBar(GameObject& canvas);

// A hidden panel that follows the shell's open panel; returns its card.
GameObject& menuPanel(GameObject& canvas, const std::string& name, const std::string& title,
                      Master::Panel which);

void buildSongPanel(GameObject& card);
void buildCharacterPanel(GameObject& card);
void buildStorePanel(GameObject& card);
// Empty for now: the settings and the leaderboard fill their cards.
void buildSettingPanel(GameObject& card);
void buildRankingPanel(GameObject& card);

// The age gate, shown until a birth date is saved, and the intro cartoon
// (hidden until the data manager or a menu button shows it); both full
// screen, on the overlay canvas.
GameObject& buildAgeGate(GameObject& overlay);
GameObject& buildCartoon(GameObject& overlay);
// The audio offset's calibration, full screen and hidden until the settings
// panel's "CalibrateButton" shows it; accepting or Back hides it again.
GameObject& buildCalibrationOverlay(GameObject& overlay);

}  // namespace sc::scenes
