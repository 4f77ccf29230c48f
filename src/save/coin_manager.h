#pragma once
// The coin display: counts up to a larger total by `step` coins a frame
// while the particle effect plays, and drops to a smaller total at once.
// The rise is counted in frames, not in time, so it follows the frame rate.

#include "platform/object.h"
#include "save/save_data.h"

namespace sc {

class CoinManager : public Component {
public:
    static constexpr const char* TAG = "cointext";
    static constexpr const char* TEXT_CHILD = "Text";

    // The count shown now, shared by every coin display.
    static inline int tmpCoin = 0;
    // Coins added to the shown count per frame of a rise.
    static inline int step = 20;
    // The saved game as last read by UpdateCoin; its coin is the target.
    static inline SaveData _data;

    // Set in the scene: the effect shown while the count rises.
    Ref<GameObject> particleSystem;

    // Reads the saved game again, so the display moves to the new total.
    // Called after every save that changes the coins.
    static void UpdateCoin();

protected:
    void start() override;
    void update() override;

private:
    // The display's text is looked up each time; no reference is held.
    void showCount();
    bool missingTextReported_ = false;
    bool rising_ = false;  // the count is climbing; its coin sound has played
};

}  // namespace sc
