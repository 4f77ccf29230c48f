/*
 * Builds the ranking panel's content and the rating dialog, and creates the object that carries
 * the online components. The builders create the widgets and hand them to RankManager and
 * RatingManager, which receive the clicks through references tested at click time. Ranking rows
 * are not made here: the manager gets the row function and the empty list to fill. The dialog is
 * three pages stacked in one place on a single card, and its buttons either switch the page or
 * call a RatingManager method.
 */
#include "scenes/online_ui.h"

#include "online/leaderboard.h"
#include "online/rank_manager.h"
#include "online/rating_manager.h"
#include "online/social_manager.h"
#include "scenes/widgets.h"

namespace sc::scenes {

namespace {

// Over the menu at 10 and the coin display at 20, but under the overlay canvas at 40.
constexpr int RATING_CANVAS_ORDER = 30;
constexpr float LIST_WIDTH = 440.0f;

// Anchored to the top centre of its parent, growing down.
void topAnchored(GameObject& o, Vec2 at, Vec2 size) {
    // Both anchors are the same point, so sizeDelta is the actual size. With the pivot on the top
    // edge, a greater height extends downwards and the top stays where it is; a negative y moves
    // the object down.
    RectTransform r;
    r.anchorMin = {0.5f, 1.0f};
    r.anchorMax = {0.5f, 1.0f};
    r.pivot = {0.5f, 1.0f};
    r.anchoredPosition = at;
    r.sizeDelta = size;
    o.setRect(r);
}

// `x` is the centre of the column measured from the middle of the row. The text starts empty.
Text& cell(GameObject& row, const char* name, float x, float width, TextAlign align, int size) {
    Text& t = label(row, name, "", {x, 0}, size, INK, {width, RankManager::ROW_HEIGHT});
    t.align = align;
    return t;
}

// A button of the dialog, its label a size smaller than the menu's.
Button& dialogButton(GameObject& page, const char* name, const char* text, float x) {
    // All dialog buttons share one height on the card. At x -110 and 110, a width of 200 leaves 20
    // pixels between a pair.
    Button& b = button(page, name, text, {x, -130}, {200, 84});
    if (GameObject* l = b.gameObject().findChild("Label")) {
        l->getComponent<Text>()->fontSize = 32;
    }
    return b;
}

// Every page has the same place and size, so only one should show at a time. The label's name
// "Question" matters: the third page looks it up to move it.
GameObject& ratingPage(GameObject& card, const char* name, const std::string& question) {
    GameObject& page = uiObject(card, name, {0, 0}, {470, 460});
    label(page, "Question", question, {0, 40}, 36, INK, {420, 100});
    return page;
}

}  // namespace

// The columns fill the width of 440 without touching: rank from -210 to -150, name from -145 to
// 105, score from 110 to 220. Each row is made at the top of the list, and moving it down to its
// place is left to the caller.
void rankRowTemplate(GameObject& root) {
    topAnchored(root, {0, 0}, {LIST_WIDTH, RankManager::ROW_HEIGHT});
    cell(root, "Rank", -180, 60, TextAlign::Center, 28);
    cell(root, "Name", -20, 250, TextAlign::Left, 28).bold = false;
    cell(root, "Score", 165, 110, TextAlign::Right, 28);
}

void buildRankingContent(GameObject& area) {
    auto& rank = area.addComponent<RankManager>();

    Button& prev = button(area, "PrevSong", "<", {-185, 225}, {64, 64});
    Button& next = button(area, "NextSong", ">", {185, 225}, {64, 64});
    rank.title = label(area, "SongTitle", "", {0, 225}, 34, INK, {290, 64});
    Ref<RankManager> self(rank);
    // The buttons pass only a step, -1 or 1; which song that leads to is up to the manager.
    prev.onClick += [self] {
        if (self) self->ChangeSong(-1);
    };
    next.onClick += [self] {
        if (self) self->ChangeSong(1);
    };

    GameObject& mine = uiObject(area, "MyRank", {0, 160}, {LIST_WIDTH, 54});
    mine.addComponent<Image>().color = {1.0f, 0.86f, 0.72f, 0.9f};
    // Uses the same cell names as a list row, "Name" and "Score", but has no "Rank" cell.
    cell(mine, "Name", -40, 300, TextAlign::Left, 30);
    cell(mine, "Score", 160, 110, TextAlign::Right, 30).setText("0");
    rank.myRank = mine;

    // The list shows inside a window; the rows scroll within it.
    GameObject& window = uiObject(area, "List", {0, -60}, {LIST_WIDTH, 310});
    GameObject& rows = window.createChild("Rows");
    // No height yet because there are no rows; the top edge is pinned to the window's.
    topAnchored(rows, {0, 0}, {LIST_WIDTH, 0});
    window.addComponent<ScrollRect>().content = rows;
    rank.content = rows;
    rank.rowTemplate = rankRowTemplate;

    Text& place = label(area, "MyPlace", "", {0, -240}, 28, INK, {LIST_WIDTH, 44});
    place.bold = false;
    rank.myPlace = place;

    // Says when the list is the copy of an earlier read, or cannot be loaded.
    Text& note = label(area, "Note", "", {0, 112}, 22, INK, {LIST_WIDTH, 30});
    note.bold = false;
    rank.note = note;
}

// Adds the online components first, then builds the rating dialog on a canvas of its own.
void buildOnline(Scene& scene) {
    GameObject& online = scene.createObject("Online");
    online.addComponent<SocialManager>();
    online.addComponent<Leaderboard>();

    GameObject& c = canvas(scene, "RatingUI", RATING_CANVAS_ORDER);
    GameObject* dialog = nullptr;
    // `panel` returns the card and sets `dialog` to the root, so this call has to come before the
    // RatingManager is added to `dialog`.
    GameObject& card = panel(c, "RatingDialog", "", dialog);
    card.setSize({470, 460});
    // Each page carries its own question, so the card's title is removed.
    if (GameObject* t = card.findChild("Title")) {
        t->destroy();
    }
    auto& rating = dialog->addComponent<RatingManager>();
    Ref<RatingManager> self(rating);
    // Turns a RatingManager method without arguments into a click handler. The handler copies the
    // reference and the method pointer, so it stays valid after this function returns.
    auto act = [self](void (RatingManager::*op)()) {
        return [self, op] {
            if (RatingManager* r = self.get()) (r->*op)();
        };
    };
    auto toPage = [self](int p) {
        return [self, p] {
            if (RatingManager* r = self.get()) r->setPage(p);
        };
    };

    // A child of the card and not of a page, so hiding a page does not hide it; the manager gets
    // it separately.
    rating.decoration = image(card, "Decoration", "UI/icon_heart", {0, 150}, {110, 110}).gameObject();

    GameObject& ask = ratingPage(card, "Page1", "Having fun with\nthe cats?");
    // Page 1 branches: "Yes!" leads to the request for stars on page 2, "Not really" to the
    // message form on page 3.
    dialogButton(ask, "Yes", "Yes!", -110).onClick += toPage(2);
    dialogButton(ask, "No", "Not really", 110).onClick += toPage(3);

    GameObject& rate = ratingPage(card, "Page2", "Would you give us\na few stars?");
    dialogButton(rate, "Rate", "Rate", -110).onClick += act(&RatingManager::RequestReview);
    dialogButton(rate, "Later", "Later", 110).onClick += act(&RatingManager::CloseRating);

    GameObject& tell = ratingPage(card, "Page3", "What should\nthe cats do better?");
    // Raised from 40 to 130, so that its lower edge at 80 just meets the top of the message box.
    if (GameObject* q = tell.findChild("Question")) q->setAnchoredPosition({0, 130});
    // The message wraps inside its box; the counter under it says how much
    // more it takes.
    GameObject& field = uiObject(tell, "Message", {0, 15}, {420, 130});
    field.addComponent<Image>().color = Color::rgb(0xfffaf2);
    auto& input = field.addComponent<InputField>();
    input.placeholder = "Your message";
    input.multiline = true;
    input.fontSize = 24;
    // The field has to take the pointer for a tap to reach the input.
    field.getComponent<Image>()->raycastTarget = true;
    rating.inputField = input;
    Text& counter = label(tell, "Counter", "", {0, -66}, 22, INK, {420, 28});
    counter.align = TextAlign::Right;
    counter.bold = false;
    rating.counter = counter;
    dialogButton(tell, "Send", "Send", -110).onClick += act(&RatingManager::SendFeedback);
    dialogButton(tell, "Close", "Close", 110).onClick += act(&RatingManager::CloseRating);

    // Listed in the order of the numbers 1, 2 and 3 used for the page names and by toPage; keep
    // them in step.
    rating.pages = {ask, rate, tell};
}

}  // namespace sc::scenes
