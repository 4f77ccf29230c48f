#pragma once
// The store panel: an advert that pays 1000 coins.

#include "platform/object.h"

namespace sc {

class StoreManager : public Component {
public:
    static constexpr const char* COIN_REWARD = "coin1000";

    // Asks for an advert whose reward is 1000 coins; nothing when none is
    // ready. Bound to the store's coin button.
    static void OnGatherCoin();
};

}  // namespace sc
