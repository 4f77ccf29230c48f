#include "online/rating_manager.h"

#include "platform/database.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/review.h"

namespace sc {

namespace {

Routine launchWhenAnswered(Completion<ReviewFlow::ReviewInfo> request) {
    const ReviewFlow::ReviewInfo info = co_await request;
    if (info.errorCode == 0) {
        ReviewFlow::launchReviewFlow(info);
        co_return;
    }
    Log::error("review: request failed with {}: result {} (error {})", info.errorCode, info.info,
               info.errorCode);
}

}  // namespace

void RatingManager::awake() {
    if (instance_ && instance_.get() != this) {
        setPage(1);
        gameObject().setActive(false);
        gameObject().destroy();
        return;
    }
    instance_ = this;
    if (!gameObject().parent()) {
        gameObject().dontDestroyOnLoad();
    }
    if (InputField* field = inputField.get()) {
        // The field counts bytes; the message is cut to characters when sent.
        field->characterLimit = FEEDBACK_MAX_CHARACTERS * 4;
    }
    setPage(1);
    gameObject().setActive(false);
}

void RatingManager::onDestroy() {
    if (instance_.get() == this) {
        instance_ = nullptr;
    }
}

void RatingManager::setPage(int v) {
    _page = v;
    if (GameObject* d = decoration.get()) {
        d->setActive(v == 1);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (GameObject* p = pages[i].get()) {
            p->setActive(static_cast<int>(i) + 1 == v);
        }
    }
}

void RatingManager::showRating() { gameObject().setActive(true); }

void RatingManager::RequestReview() {
    // The answer outlives the hidden dialog, so it is waited for apart from it.
    sc::startBackgroundRoutine(launchWhenAnswered(ReviewFlow::requestReviewInfo()));
    CloseRating();
}

std::string RatingManager::boundedFeedback(const std::string& text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            if (characters == FEEDBACK_MAX_CHARACTERS) {
                return text.substr(0, i);
            }
            ++characters;
        }
    }
    return text;
}

void RatingManager::SendFeedback() {
    const std::string message = inputField ? boundedFeedback(inputField->text()) : std::string();
    // Started and not waited for; a failed write is lost without notice.
    (void)Database::root().child("feedback").child(Random::newUuid()).setValue(message);
    CloseRating();
}

void RatingManager::CloseRating() { gameObject().setActive(false); }

}  // namespace sc
