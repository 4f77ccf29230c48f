#pragma once
// The review flow of a game that runs on its own: a small dialog of five
// stars over the game. The player's choice (1 to 5 stars, or 0 for "Not
// now") is logged as the analytics event REVIEW_EVENT with the parameter
// "stars"; nothing else is kept.

#include "platform/object.h"
#include "platform/review.h"

namespace sc::services {

class LocalReviewFlow : public ReviewFlow::Service {
public:
    static constexpr const char* REVIEW_EVENT = "review_rating";
    static constexpr const char* DIALOG_NAME = "ReviewDialog";
    static constexpr int DIALOG_SORTING_ORDER = 60;

    Completion<ReviewFlow::ReviewInfo> requestReviewInfo() override;
    // Shows the dialog on the first loaded scene; one at a time.
    void launchReviewFlow(const ReviewFlow::ReviewInfo& info) override;

private:
    Ref<GameObject> dialog_;
};

}  // namespace sc::services
