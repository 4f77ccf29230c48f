#pragma once
// The rating dialog. One exists at a time; until a scene places one, no
// rating dialog is live and Instance() is null.

#include "platform/object.h"

namespace sc {

class RatingManager : public Component {
public:
    // The live rating dialog, or null.
    static RatingManager* Instance() { return instance_.get(); }

    void ShowRatingPopup();

protected:
    void awake() override;

private:
    static inline Ref<RatingManager> instance_;
};

}  // namespace sc
