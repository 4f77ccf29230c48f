#pragma once
// The song panel: the song catalogue listed as buttons, a preview of the song
// last touched, and for it either the select button (owned) or the purchase
// and advert buttons (locked). Everything the list shows is read again from
// the saved game by UpdateButtons; the panel keeps no copy of the record.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/result.h"
#include "platform/ui.h"

namespace sc {

// One song of the catalogue "data/data_song".
struct SongItem {
    std::string id;     // "s_..."; the song asset is "song/" + id
    std::string title;  // carried for people reading the catalogue
    int tier = 1;       // price class, 1 or 2
    int length = 0;     // seconds, carried

    bool operator==(const SongItem&) const = default;
};

struct SongData {
    std::vector<SongItem> items;  // in display order
    // The entries left out, each with where it stands and why.
    std::vector<std::string> skipped;

    // Reads the catalogue; `source` names it in errors. A song needs an id
    // starting "s_" (one id once) and a whole-number tier; an entry without
    // them is left out and the others are listed. A tier other than 1 or 2
    // is kept (the song is listed without a price) and reported by the
    // panel. No song at all is an error.
    static Result<SongData> parse(std::string_view text, std::string_view source);
};

class SongManager : public Component {
public:
    static constexpr const char* CATALOGUE = "data/data_song";
    static constexpr std::array<int, 2> TIER_PRICE{3000, 5000};
    static constexpr int BUTTON_SPACING = 90;  // canvas pixels between song buttons
    static constexpr int CONTENT_PADDING = 40;
    static constexpr std::uint32_t SELECTED_COLOR = 0xfcd3ce;
    static constexpr std::uint32_t NORMAL_COLOR = 0xf5ebd9;

    // The adverts that unlock a song of this tier: 3 for tier 1, else 5.
    static int adCountOf(int tier) { return tier == 1 ? 3 : 5; }
    // The coin price of a tier; none for a tier the shop does not sell.
    static std::optional<int> priceOf(int tier);

    // Set in the scene.
    Ref<GameObject> content;  // the scroll content of the list
    Template songTemplate;    // one song button (see the scene)

    // Found by name when the panel first starts.
    static inline Ref<Button> purchaseButton;
    static inline Ref<Button> adButton;
    static inline Ref<Button> selectButton;
    static inline std::vector<Ref<Button>> _songButtons;
    static inline SongData _songData;
    // The song last touched, or the current one when the panel started; none
    // until the panel has started.
    static inline std::optional<SongItem> selectedSong;

    // Rebuilds every mark of the list and the buttons from the saved game;
    // nothing before the panel's first start.
    static void UpdateButtons();
    // Stops every song button's preview.
    static void StopPreview();

    // Bound to the select, purchase and advert buttons. The purchase button
    // first asks (RequestPurchase): too few coins are told in a message, and
    // otherwise the player confirms the price before OnPurchase spends it.
    void OnSelect();
    void RequestPurchase();
    void OnPurchase();
    void OnViewAd();

protected:
    void start() override;
    void onDestroy() override;

private:
    void buildButtons();
    static inline Ref<SongManager> started_;
};

// A song button: a touch makes its song the panel's selection and plays its
// preview (with music on).
class SongEvents : public Component {
public:
    SongItem song;
    Ref<AudioSource> audioSource;

    void OnClick();
};

}  // namespace sc
