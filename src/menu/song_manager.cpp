/*
 * Builds the song list from the catalogue and handles choosing, buying and previewing songs. On
 * start the catalogue is parsed, a song is selected and the buttons are made; UpdateButtons then
 * marks them from the saved game. A tap on a song sets the static selectedSong, and the shared
 * select, purchase and advert buttons act on that. Selecting and buying save first and refresh
 * afterwards, so the marks show what was stored.
 */
#include "menu/song_manager.h"

#include "menu/catalogue.h"
#include "menu/confirm_dialog.h"
#include "menu/panel.h"
#include "menu/setting_manager.h"
#include "online/ad_manager.h"
#include "platform/assets.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "save/coin_manager.h"
#include "save/data_manager.h"

namespace sc {

namespace {

// A template without that child is accepted; there is simply nothing to switch.
void showChild(GameObject& parent, const char* name, bool shown) {
    if (GameObject* c = parent.findChild(name)) {
        c->setActive(shown);
    }
}

// Takes null so that a findChild result can be passed straight in; a missing object and a missing
// Text both give null.
Text* textOf(GameObject* o) { return o ? o->getComponent<Text>() : nullptr; }

// A missing button is logged once here and comes back as an empty reference, which the users test
// before touching it.
Ref<Button> buttonNamed(const char* name) {
    GameObject* o = GameObject::find(name);
    Button* b = o ? o->getComponent<Button>() : nullptr;
    if (!b) {
        Log::error("song list: no button \"{}\" in the scene", name);
    }
    return Ref<Button>(b);
}

}  // namespace

// Each entry is read into a local item and added only after its checks pass, so a refused entry
// leaves nothing half-read in the list.
Result<SongData> SongData::parse(std::string_view text, std::string_view source) {
    SongData data;
    Status read = readCatalogueItems(
        text, source,
        [&](const Json& e, const std::string& at) {
            SongItem item;
            if (!e.contains("id") || !e["id"].is_string() || !e["id"].get<std::string>().starts_with("s_")) {
                return Status::error(at + ": \"id\" must be a text starting with \"s_\"");
            }
            item.id = e["id"].get<std::string>();
            // The first entry with an id wins. Ownership, high scores and advert counts are all
            // looked up by id, so two songs sharing one would share those too.
            for (const SongItem& earlier : data.items) {
                if (earlier.id == item.id) {
                    return Status::error(at + " (" + item.id + "): the id is listed before");
                }
            }
            // Only the type is checked, not the range: a tier without a price stays in the list,
            // is logged by buildButtons and shows "-" as its price.
            if (!e.contains("tier") || !e["tier"].is_number_integer()) {
                return Status::error(at + " (" + item.id + "): \"tier\" must be a whole number");
            }
            item.tier = e["tier"].get<int>();
            // Title and length may be absent, which keeps the defaults of SongItem, but a value of
            // the wrong type refuses the entry.
            if (e.contains("title")) {
                if (!e["title"].is_string()) {
                    return Status::error(at + " (" + item.id + "): \"title\" must be a text");
                }
                item.title = e["title"].get<std::string>();
            }
            if (e.contains("length")) {
                if (!e["length"].is_number_integer()) {
                    return Status::error(at + " (" + item.id + "): \"length\" must be a whole number");
                }
                item.length = e["length"].get<int>();
            }
            data.items.push_back(std::move(item));
            return Status::ok();
        },
        data.skipped);
    if (!read) {
        return Error{read.message()};
    }
    // An empty list counts as a failure, which lets start take the first item without a test. The
    // reasons go into the message because start logs the skipped entries only after a successful
    // parse.
    if (data.items.empty()) {
        std::string why = std::string(source) + ": no songs";
        for (const std::string& s : data.skipped) {
            why += "; " + s;
        }
        return Error{why};
    }
    return data;
}

// Tiers count from 1, so tier 1 reads index 0. Tier 0, or one past the table's size, gives no
// price instead of a read outside the array.
std::optional<int> SongManager::priceOf(int tier) {
    if (tier < 1 || tier > static_cast<int>(TIER_PRICE.size())) {
        return std::nullopt;
    }
    return TIER_PRICE[static_cast<std::size_t>(tier - 1)];
}

void SongManager::start() {
    started_ = this;
    purchaseButton = buttonNamed("PurchaseButton");
    adButton = buttonNamed("AdButton");
    selectButton = buttonNamed("SelectButton");

    // These are static and can outlive an earlier list, so they are emptied before loading; a
    // failed load then leaves no old songs behind.
    _songData = {};
    selectedSong.reset();
    _songButtons.clear();
    auto text = Assets::loadText(CATALOGUE);
    // A file that cannot be read and a text that cannot be parsed end in the same Result, so one
    // test below covers both.
    auto data = text ? SongData::parse(text.value(), CATALOGUE) : Result<SongData>(Error{text.error()});
    if (!data) {
        Log::error("song list: {}", data.error());
        // No song to offer: none of the song's buttons is shown.
        for (const Ref<Button>& b : {purchaseButton, adButton, selectButton}) {
            if (Button* button = b.get()) {
                button->gameObject().setActive(false);
            }
        }
        return;
    }
    _songData = std::move(data).value();
    for (const std::string& why : _songData.skipped) {
        Log::error("song list: left out {}", why);
    }
    // The first song is the fallback: it stays selected when the saved current song is not in the
    // catalogue.
    selectedSong = _songData.items.front();
    buildButtons();

    DataManager* dm = DataManager::Instance();
    const SaveData save = dm ? dm->Load() : SaveData{};
    for (const SongItem& s : _songData.items) {
        if (s.id == save.curSong) {
            selectedSong = s;
        }
    }
    UpdateButtons();
}

void SongManager::onDestroy() {
    // Only the list that started last clears the shared state. If a new one has started before the
    // old one is destroyed, its selection and buttons survive.
    if (started_.get() == this) {
        started_ = {};
        selectedSong.reset();
        _songButtons.clear();
    }
}

void SongManager::buildButtons() {
    GameObject* parent = content.get();
    if (!parent || !songTemplate) {
        Log::error("song list: no content or song button template in the scene");
        return;
    }
    const auto count = static_cast<float>(_songData.items.size());
    parent->setSize({parent->rectSize().x, count * BUTTON_SPACING + CONTENT_PADDING});
    for (std::size_t i = 0; i < _songData.items.size(); ++i) {
        const SongItem& song = _songData.items[i];
        if (!priceOf(song.tier)) {
            Log::error("song list: {} has tier {}, which has no price", song.id, song.tier);
        }
        GameObject& copy = parent->instantiate(songTemplate, song.id);
        // The label shows the id, which is also the term of the song's title.
        if (Text* label = copy.getComponentInChildren<Text>()) {
            label->setText(song.id);
            if (auto* term = label->gameObject().getComponent<LocalizedText>()) {
                term->term = song.id;
                term->apply();
            }
        }
        auto* events = copy.getComponent<SongEvents>();
        if (!events) {
            Log::error("song list: the song button template has no SongEvents");
            continue;
        }
        events->song = song;
        // A source set in the template is kept; otherwise the button's own AudioSource is used.
        if (!events->audioSource) {
            events->audioSource = copy.getComponent<AudioSource>();
        }
        // The preview plays from the song's file as it goes: opening the list
        // decodes nothing.
        auto manifest = Assets::loadJson("song/" + song.id);
        // A song whose asset is missing or names no clip keeps its button and can still be
        // selected and bought; it only has no preview.
        if (manifest && manifest.value().is_object() &&
            manifest.value().value("audioClip", Json()).is_string()) {
            auto clip = AudioClip::stream(manifest.value()["audioClip"].get<std::string>());
            if (clip && events->audioSource) {
                events->audioSource->setClip(std::move(clip).value());
            } else if (!clip) {
                Log::error("song list: {}: {}", song.id, clip.error());
            }
        } else {
            Log::error("song list: {}: {}", song.id,
                       manifest ? std::string("the song asset names no \"audioClip\"") : manifest.error());
        }
        // Offsets run downwards from zero: the first button sits at 0 and the third two spacings
        // below it, which matches the content height set above.
        copy.setAnchoredPosition({0.0f, -static_cast<float>(BUTTON_SPACING) * static_cast<float>(i)});
        _songButtons.emplace_back(copy.getComponent<Button>());
    }
}

// Can be called at any time, and does nothing until a list has started, a song is selected and the
// data manager exists. One loaded save serves the whole pass, so all marks agree.
void SongManager::UpdateButtons() {
    DataManager* dm = DataManager::Instance();
    if (!selectedSong || !started_ || !dm) {
        return;
    }
    const SaveData save = dm->Load();
    const SongItem& selected = *selectedSong;
    const bool owned = save.owns(selected.id);
    // An owned song shows the select button, greyed if it is already the current one; a song not
    // owned shows the purchase and advert buttons in its place.
    if (Button* select = selectButton.get()) {
        select->gameObject().setActive(owned);
        select->setInteractable(selected.id != save.curSong);
    }
    if (Button* buy = purchaseButton.get()) {
        buy->gameObject().setActive(!owned);
        const auto price = priceOf(selected.tier);
        if (Text* t = textOf(buy->gameObject().findChild("Price"))) {
            t->setText(price ? std::to_string(*price) : "-");
        }
        // Without a price the button stays visible but cannot be pressed; the advert button is not
        // affected.
        buy->setInteractable(price.has_value());
    }
    if (Button* ad = adButton.get()) {
        ad->gameObject().setActive(!owned);
        if (Text* t = textOf(ad->gameObject().findChild("Price"))) {
            // The saved count over the tier's count: 2 out of 5 reads "(2/5)".
            t->setText("(" + std::to_string(save.adCount.get(selected.id)) + "/" +
                       std::to_string(adCountOf(selected.tier)) + ")");
        }
    }
    for (const Ref<Button>& b : _songButtons) {
        Button* button = b.get();
        auto* events = button ? button->getComponent<SongEvents>() : nullptr;
        if (!events) {
            continue;
        }
        GameObject& o = button->gameObject();
        const std::string& id = events->song.id;
        const bool has = save.owns(id);
        showChild(o, "Lock", !has);
        showChild(o, "Label", has);
        showChild(o, "HiScore", has);
        if (Text* t = textOf(o.findChild("HiScore"))) {
            t->setText(std::to_string(save.hiScore.get(id)));
        }
        // The foot marks the saved current song and the colour the song last tapped, so they sit
        // on different buttons until the player presses select.
        showChild(o, "Foot", id == save.curSong);
        if (auto* img = o.getComponent<Image>()) {
            img->color = Color::rgb(id == selected.id ? SELECTED_COLOR : NORMAL_COLOR);
        }
    }
}

// Which preview is playing is not recorded, so the source of every listed button is stopped.
void SongManager::StopPreview() {
    for (const Ref<Button>& b : _songButtons) {
        if (Button* button = b.get()) {
            if (auto* events = button->getComponent<SongEvents>(); events && events->audioSource) {
                events->audioSource->stop();
            }
        }
    }
}

// Relies on UpdateButtons showing the select button only for an owned song. The panel closes only
// if its component sits on this same object.
void SongManager::OnSelect() {
    if (!selectedSong) {
        return;
    }
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        return;
    }
    SaveData save = dm->Load();
    save.curSong = selectedSong->id;
    dm->Save(save, true);
    UpdateButtons();
    if (auto* panel = getComponent<Panel>()) {
        panel->ClosePanel();
    }
}

// Spends nothing itself: it turns away what cannot be bought and leaves the payment to OnPurchase
// once the player agrees.
void SongManager::RequestPurchase() {
    if (!selectedSong) {
        return;
    }
    const auto price = priceOf(selectedSong->tier);
    DataManager* dm = DataManager::Instance();
    if (!price || !dm) {
        OnPurchase();  // says in the log why nothing can be bought
        return;
    }
    const SaveData save = dm->Load();
    if (save.owns(selectedSong->id)) {
        return;
    }
    if (save.coin < *price) {
        Log::info("Need more coins");
        // The message names the shortfall, not the price: 320 coins against a price of 500 gives
        // 180.
        Toast::post(Localization::format("need_coins", {std::to_string(*price - save.coin)}));
        return;
    }
    ConfirmDialog* dialog = ConfirmDialog::find();
    if (!dialog) {
        Log::error("song list: no confirm dialog in the scene; nothing is bought");
        return;
    }
    // The dialog keeps the step and may outlast this list, so the step holds a checked reference
    // and its own copy of the id.
    Ref<SongManager> self(this);
    const std::string id = selectedSong->id;
    dialog->ask(
        Localization::format("confirm_buy_song", {Localization::translate(id), std::to_string(*price)}),
        Localization::translate("confirm_buy"), [self, id] {
            // Bought only if the song asked about is still the one selected.
            if (self && selectedSong && selectedSong->id == id) self->OnPurchase();
        });
}

// Loads the save again and repeats the ownership and coin tests, since both may have changed while
// the question was open. Coins equal to the price are enough and leave 0.
void SongManager::OnPurchase() {
    if (!selectedSong) {
        return;
    }
    const auto price = priceOf(selectedSong->tier);
    if (!price) {
        Log::error("song list: {} has no price (tier {})", selectedSong->id, selectedSong->tier);
        return;
    }
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        return;
    }
    SaveData save = dm->Load();
    if (save.owns(selectedSong->id)) {
        return;  // a second tap of a stale button buys nothing twice
    }
    if (save.coin < *price) {
        Log::info("Need more coins");
        return;
    }
    // The payment and the song go into the same record and a single Save call, so they are written
    // together.
    save.coin -= *price;
    save.items.push_back(selectedSong->id);
    dm->Save(save);
    // The coin display is found by its tag and changed only after saving; without one in the scene
    // the purchase still stands.
    if (GameObject* display = GameObject::findWithTag(CoinManager::TAG)) {
        if (Text* t = textOf(display->findChild(CoinManager::TEXT_CHILD))) {
            t->setText(std::to_string(save.coin));
        }
    }
    UpdateButtons();
    CoinManager::UpdateCoin();
}

// Unlocks nothing here: the advert manager receives the song's id and the number of rewards its
// tier asks for.
void SongManager::OnViewAd() {
    if (!selectedSong) {
        return;
    }
    if (AdManager* ads = AdManager::Instance()) {
        ads->ShowRewardedAd(selectedSong->id, adCountOf(selectedSong->tier));
    } else {
        Log::error("song list: no advert manager");
    }
}

// The selection is set first because UpdateButtons reads it at the end. The old preview stops
// before the new one starts, so two songs do not sound together; with music off it still stops and
// none follows.
void SongEvents::OnClick() {
    SongManager::selectedSong = song;
    SongManager::StopPreview();
    if (DataManager::switches().music) {
        if (AudioSource* source = audioSource.get(); source && source->clip().valid()) {
            source->play();
        }
    }
    SongManager::UpdateButtons();
}

}  // namespace sc
