/*
 * Runs the cat panel: it reads the catalogue, lays out one tier and type as a grid of buttons, and
 * changes the save when a cat is placed or drawn. The catalogue, the chosen tier, type and slot,
 * and the button list are shared statics that start() sets up, so the buttons' CharacterEvents can
 * use them without a reference to the panel. A change of tier or type rebuilds the grid; a change
 * of slot or save goes through UpdateButtons(), which loads the save afresh and redraws from it. A
 * save must therefore be written before the refresh.
 */
#include "menu/character_manager.h"

#include <algorithm>

#include "menu/catalogue.h"
#include "menu/confirm_dialog.h"
#include "menu/store_manager.h"
#include "online/ad_manager.h"
#include "platform/analytics.h"
#include "platform/assets.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "save/coin_manager.h"
#include "save/data_manager.h"

namespace sc {

namespace {

// A missing library and a missing sprite both give an empty result after a log line. Callers
// assign it as it is, so a cat without a picture does not keep showing another cat's.
std::optional<Sprite> spriteOf(const std::string& library, const char* category) {
    auto lib = SpriteLibrary::load(library);
    if (!lib) {
        Log::error("characters: {}", lib.error());
        return std::nullopt;
    }
    auto s = lib.value().getSprite(category, "0");
    if (!s) {
        Log::error("characters: {} has no {} 0", library, category);
    }
    return s;
}

Image* imageOf(GameObject* o) { return o ? o->getComponent<Image>() : nullptr; }
Image* imageOf(const Ref<Button>& b) { return b ? b->getComponent<Image>() : nullptr; }

// The picture on a slot button: its child "Image", else its own image.
Image* pictureOf(const Ref<Button>& b) {
    if (!b) {
        return nullptr;
    }
    if (Image* i = imageOf(b->gameObject().findChild("Image"))) {
        return i;
    }
    return b->getComponent<Image>();
}

// A child that is absent is passed over silently, so a button template may lack some of the
// overlays.
void showChild(GameObject& parent, const char* name, bool shown) {
    if (GameObject* c = parent.findChild(name)) {
        c->setActive(shown);
    }
}

void show(const Ref<GameObject>& o, bool shown) {
    if (GameObject* g = o.get()) {
        g->setActive(shown);
    }
}

// Looked up in the panel, shown or hidden.
template <class T>
Ref<T> named(const GameObject& panel, const char* name) {
    // A missing object is logged once here and gives an empty Ref, which is why later code tests
    // these references before each use.
    GameObject* o = panel.findDescendant(name);
    T* c = o ? o->getComponent<T>() : nullptr;
    if (!c) {
        Log::error("characters: no \"{}\" in the scene", name);
    }
    return Ref<T>(c);
}

Ref<GameObject> namedObject(const GameObject& panel, const char* name) {
    GameObject* o = panel.findDescendant(name);
    if (!o) {
        Log::error("characters: no \"{}\" in the scene", name);
    }
    return Ref<GameObject>(o);
}

}  // namespace

// Checks run from general to specific: the id comes first so that later messages can name it, and
// the type is settled before the prefix that depends on it. A refused entry is never added to
// `items`; its message lands in `skipped`.
Result<CharacterData> CharacterData::parse(std::string_view text, std::string_view source) {
    CharacterData data;
    Status read = readCatalogueItems(
        text, source,
        [&](const Json& e, const std::string& at) {
            if (!e.contains("id") || !e["id"].is_string()) {
                return Status::error(at + " has no text \"id\"");
            }
            CharacterItem c;
            c.id = e["id"].get<std::string>();
            if (!e.contains("tier") || !e["tier"].is_number_integer() || !e.contains("type") ||
                !e["type"].is_number_integer()) {
                return Status::error(at + " (" + c.id + "): \"tier\" and \"type\" must be whole numbers");
            }
            c.tier = e["tier"].get<int>();
            c.type = e["type"].get<int>();
            if (c.tier < 1 || c.tier > 3) {
                return Status::error(at + " (" + c.id + "): tier " + std::to_string(c.tier) +
                                     " is not 1, 2 or 3");
            }
            const bool thrower = c.type == CharacterManager::THROWER;
            if (c.type != CharacterManager::THROWER && c.type != CharacterManager::CATCHER) {
                return Status::error(at + " (" + c.id + "): type " + std::to_string(c.type) +
                                     " is neither 1 (thrower) nor 2 (catcher)");
            }
            // The prefix has to match the type because libraryPath() and ShowNewCat() tell a
            // catcher from a thrower by the id alone.
            if (!c.id.starts_with(thrower ? "t_" : "c_")) {
                return Status::error(at + ": a " + (thrower ? "thrower's" : "catcher's") +
                                     " id starts with \"" + (thrower ? "t_" : "c_") + "\", not \"" + c.id +
                                     "\"");
            }
            // Compares with the entries accepted so far: the first of two equal ids wins, while an
            // id whose earlier entry was refused may still be used.
            for (const CharacterItem& earlier : data.items) {
                if (earlier.id == c.id) {
                    return Status::error(at + " (" + c.id + "): the id is listed before");
                }
            }
            data.items.push_back(std::move(c));
            return Status::ok();
        },
        data.skipped);
    if (!read) {
        return Error{read.message()};
    }
    return data;
}

std::string CharacterManager::libraryPath(const std::string& id) {
    return (id.starts_with("c_") ? "Skin/Catcher/" : "Skin/Thrower/") + id;
}

// Three columns centred on x = 0, filled row by row downwards. For n = 4, 4 % 3 = 1 gives x = 0
// and 4 / 3 = 1 gives y = GRID_TOP - GRID_STEP.
Vec2 CharacterManager::gridPosition(int n) {
    return {static_cast<float>(n % 3) * GRID_STEP - GRID_STEP,
            -static_cast<float>(n / 3) * GRID_STEP + GRID_TOP};
}

void CharacterManager::start() {
    // Set before buildGrid(), since UpdateButtons() does nothing while this is empty.
    started_ = this;
    // Emptied first, so a catalogue that fails to load leaves an empty grid and not the entries of
    // an earlier panel.
    _characterData = {};
    auto text = Assets::loadText(CATALOGUE);
    // A failed file read is wrapped as a failed parse, so both kinds of error reach the same log
    // line below.
    auto data =
        text ? CharacterData::parse(text.value(), CATALOGUE) : Result<CharacterData>(Error{text.error()});
    if (data) {
        _characterData = std::move(data).value();
        for (const std::string& why : _characterData.skipped) {
            Log::error("characters: left out {}", why);
        }
    } else {
        Log::error("characters: {}", data.error());
    }
    Tab1 = named<Button>(gameObject(), "Tab1Button");
    Tab2 = named<Button>(gameObject(), "Tab2Button");
    Tab3 = named<Button>(gameObject(), "Tab3Button");
    LThrowerButton = named<Button>(gameObject(), "LThrowerButton");
    RThrowerButton = named<Button>(gameObject(), "RThrowerButton");
    Catcher = named<Image>(gameObject(), "CatcherImage");
    ThrowerModeButton = named<Button>(gameObject(), "ThrowerModeButton");
    CatcherModeButton = named<Button>(gameObject(), "CatcherModeButton");
    activeColor = {1, 1, 1, 1};
    deactiveColor = {1, 1, 1, 0.4f};
    grayColor = {0.8f, 0.8f, 0.8f, 1};
    purchaseButton = namedObject(gameObject(), "RandomCharacterButton");
    adButton = namedObject(gameObject(), "CharacterAdButton");
    direction = namedObject(gameObject(), "CharacterDirection");
    // These are shared and outlive a panel, so each new one starts at tier 1, throwers, left slot.
    _currentTier = 1;
    curType = THROWER;
    curSlot = 0;
    GameObject* ui = gameObject().findChild("PanelUI");
    NewCatOverlay = ui ? ui->findChild("NewCatOverlay") : nullptr;
    if (!NewCatOverlay) {
        Log::error("characters: no \"PanelUI/NewCatOverlay\" under the panel");
    }
    buildGrid();
}

void CharacterManager::onDestroy() {
    // Only the panel that registered last clears the shared state. If a newer one has started
    // before this is destroyed, its buttons stay.
    if (started_.get() == this) {
        started_ = {};
        _characterButtons.clear();
    }
}

void CharacterManager::clearGrid() {
    for (const Ref<Button>& b : _characterButtons) {
        if (Button* button = b.get()) {
            GameObject& o = button->gameObject();
            // Detached before destroy(), so the old button has left the grid content by the time
            // new ones are added, whenever the destruction itself takes place.
            o.setParent(nullptr);
            o.destroy();
        }
    }
    _characterButtons.clear();
}

// Forgets the old buttons but does not destroy them, so a rebuild has to call clearGrid() first,
// as OnTierChange() and ChangeType() do.
void CharacterManager::buildGrid() {
    _characterButtons.clear();
    GameObject* parent = Content.get();
    if (!parent || !CharacterTemplate) {
        Log::error("characters: no grid content or cat button template in the scene");
        return;
    }
    int n = 0;
    for (const CharacterItem& c : _characterData.items) {
        if (c.tier != _currentTier || c.type != curType) {
            continue;
        }
        GameObject& copy = parent->instantiate(CharacterTemplate, c.id);
        if (auto* events = copy.getComponent<CharacterEvents>()) {
            // The button carries its own copy of the entry, which OnClick() and UpdateButtons()
            // read instead of searching the catalogue.
            events->character = c;
        }
        // n counts the cats placed, not the entries read, so those filtered out leave no gaps in
        // the grid.
        copy.setAnchoredPosition(gridPosition(n));
        const bool thrower = curType == THROWER;
        const std::string library = (thrower ? "Skin/Thrower/" : "Skin/Catcher/") + c.id;
        Log::debug("characters: {}", library);
        if (GameObject* picture = copy.findChild("Image")) {
            if (Image* img = picture->getComponent<Image>()) {
                img->sprite = spriteOf(library, thrower ? "idle" : "no_basket");
            }
            picture->setLocalScale(thrower ? Vec2{1.0f, 1.0f} : Vec2{0.85f, 1.0f});
            picture->setAnchoredPosition(thrower ? Vec2{0.0f, 0.0f} : Vec2{0.0f, 5.0f});
        }
        // If the copy has no Button, the Ref is empty and UpdateButtons() skips it.
        _characterButtons.emplace_back(copy.getComponent<Button>());
        ++n;
    }
    UpdateButtons();
}

// Redraws the whole panel from a freshly loaded save and the shared selection, without creating or
// removing buttons. It may be called before the panel has started or without a data manager; it
// then returns untouched.
void CharacterManager::UpdateButtons() {
    DataManager* dm = DataManager::Instance();
    if (!started_ || !dm) {
        return;
    }
    const SaveData save = dm->Load();
    const bool throwerMode = curType == THROWER;
    for (const Ref<Button>& b : _characterButtons) {
        Button* button = b.get();
        auto* events = button ? button->getComponent<CharacterEvents>() : nullptr;
        if (!events) {
            continue;
        }
        GameObject& o = button->gameObject();
        const CharacterItem& c = events->character;
        const bool owned = save.owns(c.id);
        showChild(o, "LockOverlay", !owned);
        // Tier 1 cats come from the draw, so the advert count is shown just for cats of the other
        // tiers that are not owned yet.
        showChild(o, "AdOverlay", !owned && _currentTier != 1);
        // In thrower mode the mark follows the slot being filled, so a cat standing in the other
        // slot is not marked. The clamp keeps the index at 0 or 1.
        const std::string& placed =
            throwerMode ? save.curThrower.at(static_cast<std::size_t>(std::clamp(curSlot, 0, 1)))
                        : save.curCatcher;
        showChild(o, "SelectedOverlay", placed == c.id);
        if (GameObject* count = o.findChild("AdOverlay/Count")) {
            if (auto* t = count->getComponent<Text>()) {
                t->setText(std::to_string(save.adCount.get(c.id)) + "/" + std::to_string(adCountOf(c.tier)));
            }
        }
    }
    if (Image* left = pictureOf(LThrowerButton)) {
        left->sprite = spriteOf(libraryPath(save.curThrower.at(0)), "idle");
    }
    if (Image* right = pictureOf(RThrowerButton)) {
        right->sprite = spriteOf(libraryPath(save.curThrower.at(1)), "idle");
    }
    if (Image* catcher = Catcher.get()) {
        catcher->sprite = spriteOf(libraryPath(save.curCatcher), "idle");
    }
    if (LThrowerButton) LThrowerButton->gameObject().setActive(throwerMode);
    if (RThrowerButton) RThrowerButton->gameObject().setActive(throwerMode);
    if (Catcher) Catcher->gameObject().setActive(!throwerMode);
    if (Image* i = imageOf(ThrowerModeButton)) i->color = throwerMode ? activeColor : deactiveColor;
    if (Image* i = imageOf(CatcherModeButton)) i->color = throwerMode ? deactiveColor : activeColor;
    constexpr Color full{1, 1, 1, 1};
    constexpr Color dim{0.5f, 0.5f, 0.5f, 1};
    // The cat on a slot dims with its frame, so the slot being filled stands out.
    for (const auto& [slot, colour] : {std::pair{&LThrowerButton, curSlot == 0 ? full : dim},
                                       std::pair{&RThrowerButton, curSlot == 0 ? dim : full}}) {
        if (Image* i = imageOf(*slot)) i->color = colour;
        if (Image* p = pictureOf(*slot)) p->color = colour;
    }

    struct TabLook {
        const char* sprites[3];
        bool active[3];
    };
    static const TabLook kTabs[3] = {
        {{"UI/tab1_opened", "UI/tab_closed", "UI/tab_closed"}, {true, false, false}},
        {{"UI/tab1_closed", "UI/tab_opened", "UI/tab_closed"}, {false, true, false}},
        {{"UI/tab1_closed", "UI/tab_closed", "UI/tab_opened"}, {false, false, true}},
    };
    // Guards the table index below. An unknown tier still gets the refresh above, but the tabs and
    // the buttons tied to the tier keep their last look.
    if (_currentTier < 1 || _currentTier > 3) {
        return;
    }
    const TabLook& look = kTabs[_currentTier - 1];
    const Ref<Button>* tabs[3] = {&Tab1, &Tab2, &Tab3};
    for (int i = 0; i < 3; ++i) {
        if (Image* img = imageOf(*tabs[i])) {
            // A tab picture that cannot be loaded keeps its old sprite, though its colour still
            // changes.
            if (auto s = Sprite::load(look.sprites[i])) {
                img->sprite = std::move(s).value();
            } else {
                Log::error("characters: {}", s.error());
            }
            img->color = look.active[i] ? activeColor : grayColor;
        }
    }
    show(purchaseButton, _currentTier == 1);
    show(adButton, _currentTier == 1);
    show(direction, _currentTier != 1);
}

void CharacterManager::OnTierChange(int tier) {
    _currentTier = tier;
    clearGrid();
    buildGrid();
}

// Keeps the tier and the slot, so switching modes stays on the same tab, and going back to
// throwers returns to the slot last chosen.
void CharacterManager::ChangeType(int type) {
    curType = type;
    clearGrid();
    buildGrid();
}

// The cats on show do not depend on the slot, so a refresh of the marks and colours is enough and
// the grid is not rebuilt.
void CharacterManager::ChangeSlot(int slot) {
    curSlot = std::clamp(slot, 0, 1);
    UpdateButtons();
}

// What a click does depends on ownership and tier: an owned cat is placed, an unowned tier 1 cat
// brings a message, and any other asks whether to watch an advert.
void CharacterEvents::OnClick() {
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        return;
    }
    SaveData save = dm->Load();
    if (save.owns(character.id)) {
        // curType decides which field is filled. It agrees with the clicked cat because the grid
        // is rebuilt at every change of type.
        if (CharacterManager::curType == CharacterManager::THROWER) {
            save.curThrower.at(static_cast<std::size_t>(std::clamp(CharacterManager::curSlot, 0, 1))) =
                character.id;
        } else {
            save.curCatcher = character.id;
        }
        // Placed again or anew, the stage is built again with it.
        dm->Save(save, true);
        CharacterManager::UpdateButtons();
        return;
    }
    const std::string name = Localization::translate(character.id);
    if (character.tier == 1) {
        // Had only from the random draw.
        Toast::post(Localization::format("cat_from_draw", {name}));
        return;
    }
    const int needed = CharacterManager::adCountOf(character.tier);
    ConfirmDialog* dialog = ConfirmDialog::find();
    if (!dialog) {
        Log::error("characters: no confirm dialog in the scene; no advert is started");
        return;
    }
    // The grid may be rebuilt while the dialog is open, which destroys this button; the test in
    // the callback then turns the answer into nothing.
    Ref<CharacterEvents> self(this);
    dialog->ask(Localization::format("confirm_cat_ad", {name, std::to_string(save.adCount.get(character.id)),
                                                        std::to_string(needed)}),
                Localization::translate("confirm_watch"), [self] {
                    if (self) self->WatchAdvert();
                });
}

// Passes on the cat and the number of adverts it needs. Nothing is counted or unlocked here.
void CharacterEvents::WatchAdvert() {
    if (AdManager* ads = AdManager::Instance()) {
        ads->ShowRewardedAd(character.id, CharacterManager::adCountOf(character.tier));
    }
}

// Checks and asks, but changes nothing: each refusal tells the player why or is logged, and the
// draw itself waits for the dialog's answer in OnRandomPurchase().
void CharacterManager::RequestRandomPurchase() {
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        return;
    }
    const SaveData save = dm->Load();
    if (save.coin < RANDOM_PRICE) {
        // The message names the shortfall, not the price: with 30 coins too few it says 30.
        Toast::post(Localization::format("need_coins", {std::to_string(RANDOM_PRICE - save.coin)}));
        return;
    }
    // Looks for at least one cat the draw could give, by the same test as the candidate list in
    // OnRandomPurchase(). The two conditions must stay alike, or the player could confirm a draw
    // that then ends silently.
    const bool anyLeft = std::any_of(
        _characterData.items.begin(), _characterData.items.end(),
        [&save](const CharacterItem& c) { return c.tier == 1 && c.type == curType && !save.owns(c.id); });
    if (!anyLeft) {
        Toast::post(Localization::translate(curType == THROWER ? "draw_none_left_throwers"
                                                               : "draw_none_left_catchers"));
        return;
    }
    ConfirmDialog* dialog = ConfirmDialog::find();
    if (!dialog) {
        Log::error("characters: no confirm dialog in the scene; nothing is drawn");
        return;
    }
    Ref<CharacterManager> self(this);
    dialog->ask(Localization::format(curType == THROWER ? "confirm_draw_thrower" : "confirm_draw_catcher",
                                     {std::to_string(RANDOM_PRICE)}),
                Localization::translate("confirm_draw"), [self] {
                    if (self) self->OnRandomPurchase();
                });
}

void CharacterManager::OnRandomPurchase() {
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        return;
    }
    // Coins, ownership and type are read again, since they may have changed while the dialog was
    // open. A check that fails now ends the draw with nothing taken.
    SaveData save = dm->Load();
    if (save.coin < RANDOM_PRICE) {
        return;
    }
    std::vector<std::string> candidates;
    for (const CharacterItem& c : _characterData.items) {
        if (c.tier == 1 && c.type == curType && !save.owns(c.id)) {
            candidates.push_back(c.id);
        }
    }
    if (candidates.empty()) {
        return;
    }
    // The price and the new cat go into the same copy of the save and are written by one Save(),
    // so neither is stored without the other.
    save.coin -= RANDOM_PRICE;
    // The size itself is passed as the upper bound, so this relies on range() leaving it out.
    // Catalogue ids are unique, so each candidate has the same single place in the list.
    const std::string id =
        candidates[static_cast<std::size_t>(Random::range(0, static_cast<int>(candidates.size())))];
    save.items.push_back(id);
    Analytics::logEvent(Analytics::EVENT_GET_CHARACTER, Analytics::PARAM_ID, id);
    dm->Save(save);
    ShowNewCat(id);
    CoinManager::UpdateCoin();
    UpdateButtons();
}

// Fills the picture inside "Opened" and shows the overlay, but does not open the box; that is left
// to OpenGiftbox().
void CharacterManager::ShowNewCat(const std::string& id) {
    GameObject* overlay = NewCatOverlay.get();
    // Before the panel has first been shown: the overlay the scene holds.
    for (int i = 0; i < SceneManager::sceneCount() && !overlay; ++i) {
        overlay = SceneManager::sceneAt(i)->findObject(NEW_CAT_OVERLAY);
    }
    if (!overlay) {
        Log::error("characters: no \"{}\" to show {} in", NEW_CAT_OVERLAY, id);
        return;
    }
    overlay->setActive(true);
    GameObject* opened = overlay->findDescendant("Opened");
    GameObject* picture = opened ? opened->findDescendant("Image") : nullptr;
    if (Image* img = imageOf(picture)) {
        // The kind is taken from the id and not from curType, so the picture is right whatever
        // mode the panel is in. A catcher is shown without its basket, in a narrower frame.
        const bool catcher = id.starts_with("c_");
        img->sprite = spriteOf(libraryPath(id), catcher ? "no_basket" : "idle");
        picture->setSize(catcher ? Vec2{168, 200} : Vec2{200, 200});
    }
}

void CharacterManager::OpenGiftbox() {
    if (GameObject* overlay = NewCatOverlay.get()) {
        showChild(*overlay, "Closed", false);
        showChild(*overlay, "Opened", true);
    }
}

// Besides hiding the overlay, this puts the closed box back, so the next cat starts out unopened.
void CharacterManager::CloseNewCatOverlay() {
    UpdateButtons();
    if (GameObject* overlay = NewCatOverlay.get()) {
        overlay->setActive(false);
        showChild(*overlay, "Closed", true);
        showChild(*overlay, "Opened", false);
    }
}

void CharacterManager::OnGatherCoin() { StoreManager::OnGatherCoin(); }

}  // namespace sc
