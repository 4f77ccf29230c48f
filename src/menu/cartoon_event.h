#pragma once
// The intro cartoon: full-screen pictures "Cartoon/cartoon1" ... the player
// taps through, each tap with a pulse, whatever the haptics setting (the
// pulse is part of the page turn). It hides itself after the last page; it
// says which page of how many is shown ("3 / 14"), and Skip or the back key
// closes it at any page. The data manager shows it on the very first start;
// a menu button (UIEvents) shows it again, from the first page.

#include <string>

#include "platform/object.h"

namespace sc {

class CartoonEvent : public Component {
public:
    static constexpr const char* SPRITE_PREFIX = "Cartoon/cartoon";
    static constexpr const char* CAPTION_PREFIX = "cartoon_";  // localisation terms
    static constexpr const char* PAGE_COUNT = "PageCount";     // the child showing "n / 14"
    static constexpr const char* OBJECT_NAME = "Cartoon";      // its object in the menu scene

    int page = 1;
    int cartoonLength = 14;

    // Bound to the full-screen picture: the next page, or the end.
    void NextPage();
    // Bound to Skip, and the back key: closes the cartoon at once.
    void Skip();
    bool isShown() const { return gameObject().activeInHierarchy(); }

protected:
    void onEnable() override { showFirstPage(); }
    void start() override { showFirstPage(); }
    void update() override;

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
