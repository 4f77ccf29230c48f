#pragma once
// The character panel: the cats of one mode (throwers or catchers) and one
// tier as a grid, each marked locked, unlockable by adverts or in place; the
// two thrower slots and the catcher picture; the random draw of a tier-1 cat
// for coins and the gift box that presents a new cat. Every mark is read
// again from the saved game by UpdateButtons.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/result.h"
#include "platform/sprites.h"
#include "platform/ui.h"

namespace sc {

// One cat of the catalogue "data/data_character".
struct CharacterItem {
    std::string id;  // "t_..." for a thrower, "c_..." for a catcher
    int tier = 1;    // 1, 2 or 3: its tab, and how it is obtained
    int type = 1;    // THROWER or CATCHER

    bool operator==(const CharacterItem&) const = default;
};

struct CharacterData {
    std::vector<CharacterItem> items;  // in display order
    // The entries left out, each with where it stands and why.
    std::vector<std::string> skipped;

    // Reads the catalogue; `source` names it in errors. Ids must start with
    // "t_" (type 1) or "c_" (the catcher type), once each; a tier outside 1
    // to 3 has no advert count and no way to be had. Such an entry is left
    // out and the other cats are shown.
    static Result<CharacterData> parse(std::string_view text, std::string_view source);
};

class CharacterManager : public Component {
public:
    static constexpr const char* CATALOGUE = "data/data_character";
    static constexpr int THROWER = 1;
    static constexpr int CATCHER = 2;  // the catcher mode button passes this
    static constexpr int RANDOM_PRICE = 3000;
    static constexpr std::array<int, 3> AD_COUNT{3, 5, 8};  // by tier - 1
    // Earned rewards that unlock a cat of this tier.
    static int adCountOf(int tier) { return AD_COUNT[static_cast<std::size_t>(std::clamp(tier, 1, 3) - 1)]; }
    static constexpr const char* NEW_CAT_OVERLAY = "NewCatOverlay";
    static constexpr float GRID_STEP = 120.0f;  // canvas pixels between cats
    static constexpr float GRID_TOP = -55.0f;

    // The sprite library of a cat: "Skin/Thrower/" or "Skin/Catcher/" + id.
    static std::string libraryPath(const std::string& id);
    // The grid position of the n-th cat of a tab.
    static Vec2 gridPosition(int n);

    // Set in the scene.
    Ref<GameObject> Content;     // parent of the grid's buttons
    Template CharacterTemplate;  // one cat button (see the scene)

    // Found by name when the panel first starts.
    static inline Ref<GameObject> NewCatOverlay;
    static inline Ref<Button> Tab1, Tab2, Tab3;
    static inline Ref<Button> LThrowerButton, RThrowerButton;
    static inline Ref<Image> Catcher;
    static inline Ref<Button> ThrowerModeButton, CatcherModeButton;
    static inline Ref<GameObject> purchaseButton, adButton, direction;

    static inline int _currentTier = 1;
    static inline int curType = THROWER;
    static inline int curSlot = 0;
    static inline std::vector<Ref<Button>> _characterButtons;
    static inline CharacterData _characterData;
    static inline Color activeColor{1, 1, 1, 1};
    static inline Color deactiveColor{1, 1, 1, 0.4f};
    static inline Color grayColor{0.8f, 0.8f, 0.8f, 1};

    // Rebuilds the marks of the grid, the slots, the catcher picture, the
    // mode buttons and the tabs from the saved game; nothing before the
    // panel's first start.
    static void UpdateButtons();
    // Shows a newly had cat in the gift box (closed until it is tapped).
    static void ShowNewCat(const std::string& id);

    // Bound to the panel's controls.
    void OnTierChange(int tier);
    void ChangeType(int type);
    void ChangeSlot(int slot);
    // The draw button: too few coins, or no cat of the mode left to draw, is
    // told in a message; otherwise the player confirms the price before
    // OnRandomPurchase spends it.
    void RequestRandomPurchase();
    void OnRandomPurchase();
    void OpenGiftbox();
    void CloseNewCatOverlay();
    static void OnGatherCoin();

protected:
    void start() override;
    void onDestroy() override;

private:
    void buildGrid();
    void clearGrid();
    static inline Ref<CharacterManager> started_;
};

// A cat button of the grid.
// A touch places an owned cat; for a locked one it says how it is had (the
// draw, or adverts) and, for an advert cat, asks before the advert starts.
class CharacterEvents : public Component {
public:
    CharacterItem character;

    void OnClick();
    // Starts the advert that counts towards this cat.
    void WatchAdvert();
};

}  // namespace sc
