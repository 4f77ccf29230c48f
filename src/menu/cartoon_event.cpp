/*
 * Steps through numbered pictures with `page` as the position: showPage() turns it into a sprite
 * name, a counter and a caption term. Closing just deactivates the object, so the next activation
 * begins again at page 1 through onEnable().
 */
#include "menu/cartoon_event.h"

#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/sprites.h"
#include "platform/ui.h"

namespace sc {

void CartoonEvent::showFirstPage() {
    page = 1;
    showPage();
}

void CartoonEvent::showPage() {
    const std::string number = std::to_string(page);
    GameObject* image = gameObject().findChild("Image");
    Image* picture = image ? image->getComponent<Image>() : nullptr;
    if (!picture) {
        Log::error("cartoon: no child \"Image\" to show the pictures on");
        return;
    }
    auto sprite = Sprite::load(SPRITE_PREFIX + number);
    if (!sprite) {
        // A picture that fails to load leaves the previous one up, while the counter and caption
        // still move on.
        Log::error("cartoon: {}", sprite.error());
    } else {
        picture->sprite = std::move(sprite).value();
    }
    if (GameObject* count = gameObject().findDescendant(PAGE_COUNT)) {
        if (auto* text = count->getComponent<Text>()) {
            text->setText(number + " / " + std::to_string(cartoonLength));
        }
    }
    // The caption under the picture, in the player's language.
    if (GameObject* caption = gameObject().findDescendant("Caption")) {
        if (auto* text = caption->getComponent<LocalizedText>()) {
            text->term = CAPTION_PREFIX + number;
            text->apply();
        }
    }
}

void CartoonEvent::update() {
    if (Input::keyPressed(Key::Escape)) {
        Skip();
    }
}

void CartoonEvent::Skip() { gameObject().setActive(false); }

void CartoonEvent::NextPage() {
    ++page;
    // On page 14 of 14 a tap makes page 15, which hides the cartoon without a pulse;
    // showFirstPage() resets the number.
    if (page > cartoonLength) {
        gameObject().setActive(false);
        return;
    }
    showPage();
    Haptics::playEmphasis(0.5f, 0.0f);
}

void UIEvents::ShowCartoon() {
    if (GameObject* c = cartoon.get()) {
        c->setActive(true);
    }
}

}  // namespace sc
