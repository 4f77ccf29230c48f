#include "online/rating_manager.h"

#include "platform/log.h"

namespace sc {

void RatingManager::awake() {
    if (instance_ && instance_.get() != this) {
        gameObject().destroy();
        return;
    }
    instance_ = this;
}

void RatingManager::ShowRatingPopup() {
    // The dialog itself comes with the sign-in and feedback work.
    Log::info("rating: the rating request is due");
}

}  // namespace sc
