/*
 * Builds a rating dialog from scene objects and turns the chosen button into an analytics event.
 * requestReviewInfo() returns a fixed, already completed answer that launchReviewFlow() ignores,
 * so neither depends on the other. The star and "Not now" buttons share one kind of handler, which
 * logs the choice, destroys the dialog and thanks the player for a rating. dialog_ guards against
 * opening a second one.
 */
#include "services/local_review_flow.h"

#include <string>

#include "platform/analytics.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sprites.h"
#include "platform/ui.h"

namespace sc::services {

namespace {

Text& text(GameObject& parent, const std::string& name, const std::string& s, Vec2 at, int size, Vec2 box) {
    Text& t = parent.createChild(name, at, box).addComponent<Text>();
    t.setText(s);
    t.fontSize = size;
    t.color = Color::rgb(0x5b3a36);
    return t;
}

}  // namespace

Completion<ReviewFlow::ReviewInfo> LocalReviewFlow::requestReviewInfo() {
    Completion<ReviewFlow::ReviewInfo> done;
    done.set({0, "local"});
    return done;
}

void LocalReviewFlow::launchReviewFlow(const ReviewFlow::ReviewInfo& /*info*/) {
    // With no scene there is nothing to hold the dialog, so the request ends without an event.
    if (dialog_ || SceneManager::sceneCount() == 0) {
        return;
    }
    Scene& scene = *SceneManager::sceneAt(0);
    GameObject& root = scene.createObject(DIALOG_NAME);
    root.addComponent<Canvas>().sortingOrder = DIALOG_SORTING_ORDER;
    dialog_ = root;

    GameObject& dim = root.createChild("Dim", {0, 0}, {2000, 2000});
    auto& shade = dim.addComponent<Image>();
    shade.color = {0.2f, 0.12f, 0.1f, 0.5f};
    shade.raycastTarget = true;
    GameObject& card = root.createChild("Card", {0, 20}, {480, 330});
    auto& back = card.addComponent<Image>();
    if (auto s = Sprite::load("UI/panel")) {
        back.sprite = std::move(s).value();
    } else {
        back.color = Color::rgb(0xfff4e2);
    }
    back.preserveAspect = false;
    back.raycastTarget = true;
    text(card, "Title", "Rate Shelf Cats", {0, 100}, 44, {440, 60});

    // The handlers outlive this call, so they capture a Ref by value and look the dialog up when
    // clicked, skipping the destroy if it is gone.
    Ref<GameObject> self(root);
    auto choose = [self](int stars) {
        return [self, stars] {
            Analytics::logEvent(REVIEW_EVENT, "stars", std::to_string(stars));
            Log::info("review: {} star(s)", stars);
            if (GameObject* d = self.get()) d->destroy();
            if (stars > 0) {
                Toast::post(Localization::format("rating_thanks", {std::to_string(stars)}));
            }
        };
    };
    auto star = Sprite::load("UI/icon_star");
    // Positions step by 85 from -170 to 170, symmetric about 0; stars 76 wide leave gaps of 9.
    for (int i = 1; i <= 5; ++i) {
        GameObject& b = card.createChild("Star" + std::to_string(i),
                                         {-170.0f + 85.0f * static_cast<float>(i - 1), 10}, {76, 76});
        auto& img = b.addComponent<Image>();
        if (star) {
            img.sprite = star.value();
        } else {
            img.color = Color::rgb(0xffd45c);
        }
        img.raycastTarget = true;
        b.addComponent<Button>().onClick += choose(i);
    }
    GameObject& later = card.createChild("NotNow", {0, -100}, {240, 70});
    // Fully transparent: the image gives the button a raycast target without drawing a background.
    later.addComponent<Image>().color = {0, 0, 0, 0};
    later.getComponent<Image>()->raycastTarget = true;
    // Zero is logged and closes the dialog like a rating, but posts no toast.
    later.addComponent<Button>().onClick += choose(0);
    text(later, "Label", "Not now", {0, 0}, 32, {240, 70});
}

}  // namespace sc::services
