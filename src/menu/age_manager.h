#pragma once
// The age gate: three drop-down lists (year, month, day) that ask once for
// the birth date. At every later start a saved date that lies at most 4744
// days back (13 years) marks the player as a child for the advert service.
//
// The lists start on no date, and OK waits until year, month and day are all
// chosen: OK at once must not record a child born this year as an adult's
// answer, nor an adult as a child. A child's date marks the player at once,
// not only from the next start, so no advert of this session is
// personalised for a child. The settings panel opens the gate again on the
// saved date (ChangeDate), and saving a corrected date applies the rule
// again, either way.

#include <array>

#include "platform/calendar.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace sc {

class AgeManager : public Component {
public:
    static constexpr long long CHILD_DAYS = 4744;  // at most this many days old: a child
    static constexpr int FIRST_YEAR = 1900;

    // Set in the scene.
    Ref<Dropdown> ddBirthYear;
    Ref<Dropdown> ddBirthMonth;
    Ref<Dropdown> ddBirthDay;

    // January to December; February always 28, so every date saved is real.
    std::array<int, 12> _daysOfMonth{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

    // The gate's confirm button: saves the date chosen, applies the age rule
    // and hides the gate; nothing while the date is not whole.
    void SaveAge();
    // Opens the gate again on the saved date (the settings' button).
    void ChangeDate();
    // True when year, month and day are all chosen.
    bool dateChosen() const;

    // Set in the scene: OK, interactable only while a whole date is chosen.
    Ref<Button> okButton;

    // Whole days from the birth date to today; at most CHILD_DAYS is a child.
    static bool isChild(const Date& birth, const Date& today);

protected:
    void start() override;
    void update() override;

private:
    void applyRule(const Date& birth) const;
    void fillYears(int thisYear);
    void fillMonths();
    void fillDays(int monthIndex);
    static void fill(Dropdown* list, std::vector<std::string> options);
};

}  // namespace sc
