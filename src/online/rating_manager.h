#pragma once
// The rating dialog: numbered pages that ask for a rating, hand the player
// to the review flow or take a written message for the "feedback" node of
// the database. One lives at a time and stays across scene loads; it is
// created hidden on page 1, and its object is the dialog.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"

namespace sc {

class RatingManager : public Component {
public:
    // Longest message kept, in characters; the input field stops there too.
    static constexpr std::size_t FEEDBACK_MAX_CHARACTERS = 2000;

    // The live rating dialog, or null.
    static RatingManager* Instance() { return instance_.get(); }

    // Set in the scene.
    Ref<GameObject> decoration;          // shown on page 1 only
    Ref<InputField> inputField;          // the message of the feedback page
    Ref<Text> counter;                   // "n / 2000" under the message
    std::vector<Ref<GameObject>> pages;  // page 1 first

    int page() const { return _page; }
    // Shows page v (counting from 1) and hides the others; the decoration
    // only on page 1.
    void setPage(int v);

    bool isShown() const { return gameObject().activeSelf(); }
    void showRating();
    // Asks the review flow for its information, hides the dialog at once,
    // and launches the flow when the answer comes without an error.
    void RequestReview();
    // Stores the typed message under a new id, without waiting, hides, and
    // thanks the player.
    void SendFeedback();
    void CloseRating();

    // The message as it is stored: cut to FEEDBACK_MAX_CHARACTERS characters.
    static std::string boundedFeedback(const std::string& text);
    // What the counter shows for a message: "n / 2000".
    static std::string counterText(const std::string& text);

protected:
    void awake() override;
    void onDestroy() override;

private:
    static inline Ref<RatingManager> instance_;
    int _page = 1;
};

}  // namespace sc
