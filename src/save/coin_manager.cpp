/*
 * Moves the shared tmpCoin toward the coin in the shared _data and writes it to the display's
 * text. UpdateCoin replaces the target, update takes one step toward it each frame, and showCount
 * runs in both start and update.
 */
#include "save/coin_manager.h"

#include <string>

#include "platform/log.h"
#include "platform/ui.h"
#include "save/data_manager.h"
#include "sound/sound_effects.h"

namespace sc {

void CoinManager::UpdateCoin() {
    if (DataManager* manager = DataManager::Instance()) {
        _data = manager->Load();
    } else {
        Log::error("coins: no data manager to read the saved game from");
    }
}

void CoinManager::start() {
    if (DataManager* manager = DataManager::Instance()) {
        // Starting from the saved total keeps a new display from counting up from 0.
        tmpCoin = manager->Load().coin;
    }
    showCount();
    UpdateCoin();
}

void CoinManager::update() {
    const int target = _data.coin;
    if (tmpCoin < target) {
        if (!rising_) {
            SoundEffects::play(SoundEffects::Sfx::Coin);
            rising_ = true;
        }
        if (GameObject* effect = particleSystem.get(); effect && !effect->activeSelf()) {
            effect->setActive(true);
        }
        // The last step lands on the target instead of passing it: with step 20 and target 130, 95
        // goes to 115, then to 130 because only 15 are left.
        tmpCoin = target - tmpCoin < step ? target : tmpCoin + step;
    } else {
        rising_ = false;
        if (GameObject* effect = particleSystem.get()) {
            effect->setActive(false);
        }
        if (target < tmpCoin) {
            tmpCoin = target;
        }
    }
    showCount();
}

void CoinManager::showCount() {
    GameObject* display = GameObject::findWithTag(TAG);
    GameObject* child = display ? display->findChild(TEXT_CHILD) : nullptr;
    Text* text = child ? child->getComponent<Text>() : nullptr;
    if (!text) {
        if (!missingTextReported_) {
            Log::error("coins: no text \"{}\" under an object tagged \"{}\"", TEXT_CHILD, TAG);
            missingTextReported_ = true;
        }
        return;
    }
    text->setText(std::to_string(tmpCoin));
}

}  // namespace sc
