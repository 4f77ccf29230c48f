#pragma once
// The intro cartoon: full-screen pictures "Cartoon/cartoon1" ... the player
// taps through, each tap with a pulse, whatever the haptics setting (the
// pulse is part of the page turn). It hides itself after the last page. The
// data manager shows it on the very first start; a menu button (UIEvents)
// shows it again, from the first page.

#include <string>

#include "platform/object.h"

namespace sc {

class CartoonEvent : public Component {
public:
    static constexpr const char* SPRITE_PREFIX = "Cartoon/cartoon";
    static constexpr const char* CAPTION_PREFIX = "cartoon_";  // localisation terms

    int page = 1;
    int cartoonLength = 14;

    // Bound to the full-screen picture: the next page, or the end.
    void NextPage();

protected:
    void onEnable() override { showFirstPage(); }
    void start() override { showFirstPage(); }

private:
    void showFirstPage();
    void showPage();
};

// Buttons of the menu that are neither panels nor settings.
class UIEvents : public Component {
public:
    // Set in the scene.
    Ref<GameObject> cartoon;

    // Shows the intro cartoon again from its first page.
    void ShowCartoon();
};

}  // namespace sc
