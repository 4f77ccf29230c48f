/*
 * Runs one dialog object that is hidden and shown again rather than rebuilt. awake() claims the
 * shared instance, ties the input field to its counter and leaves the dialog hidden on page 1.
 * Asking for a review and sending feedback both start their request without waiting and then hide
 * the dialog, so neither outcome reaches the player through it.
 */
#include "online/rating_manager.h"

#include "platform/database.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/review.h"
#include "platform/utf8.h"

namespace sc {

namespace {

// On an error the flow is not launched, and the log is the only trace.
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
    // A second dialog removes itself before it touches the instance or the input field.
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
        field->characterLimit = FEEDBACK_MAX_CHARACTERS;
        // The handler holds a Ref and tests it on each call, because the field may still report
        // changes once this component is gone.
        Ref<RatingManager> self(this);
        field->onValueChanged += [self](const std::string& text) {
            if (self && self->counter) {
                self->counter->setText(counterText(text));
            }
        };
        // Sets the count for text already in the field, before any change is reported.
        if (Text* c = counter.get()) {
            c->setText(counterText(field->text()));
        }
    }
    setPage(1);
    gameObject().setActive(false);
}

void RatingManager::onDestroy() {
    // A duplicate being destroyed must not clear the live dialog's pointer.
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
            // Pages count from 1 and the vector from 0: v = 2 shows pages[1]. A number without a
            // page hides them all.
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
    // Invalid bytes go first, so the limit counts characters of valid text: 2000 Korean syllables
    // are kept whole, though they take 6000 bytes.
    return utf8::prefix(utf8::dropInvalid(text), FEEDBACK_MAX_CHARACTERS);
}

std::string RatingManager::counterText(const std::string& text) {
    return std::to_string(utf8::length(text)) + " / " + std::to_string(FEEDBACK_MAX_CHARACTERS);
}

void RatingManager::SendFeedback() {
    // Taken before the field is emptied below.
    const std::string message = inputField ? boundedFeedback(inputField->text()) : std::string();
    // Started and not waited for; a failed write is lost without notice.
    (void)Database::root().child("feedback").child(Random::newUuid()).setValue(message);
    if (InputField* field = inputField.get()) {
        field->setText("");  // the next message starts empty
    }
    CloseRating();
    Toast::post(Localization::translate("feedback_thanks"));
}

void RatingManager::CloseRating() { gameObject().setActive(false); }

}  // namespace sc
