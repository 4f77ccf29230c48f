#pragma once
// Signs the player in to the games service once at start. Other parts ask
// the games service for the signed-in state when they need it.

#include "platform/object.h"

namespace sc {

class SocialManager : public Component {
protected:
    void start() override;
};

}  // namespace sc
