#pragma once
// The settings panel. For now only its process-wide switches, which the data
// manager fills from the saved game at start and the rest of the game reads.

#include "platform/object.h"

namespace sc {

class SettingManager : public Component {
public:
    static inline bool isHapticAvailable = true;
    static inline bool isMusicAvailable = true;
    // Saved as `isSoundAvailable`.
    static inline bool isSfxAvailable = true;
};

}  // namespace sc
