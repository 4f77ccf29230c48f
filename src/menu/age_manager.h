#pragma once
// The age gate: three drop-down lists (year, month, day) that ask once for
// the birth date. At every later start a saved date that lies at most 4744
// days back (13 years) marks the player as a child for the advert service.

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

    // The gate's confirm button: saves the date chosen and hides the gate.
    void SaveAge();

    // Whole days from the birth date to today; at most CHILD_DAYS is a child.
    static bool isChild(const Date& birth, const Date& today);

protected:
    void start() override;

private:
    void fillYears(int thisYear);
    void fillMonths();
    void fillDays(int monthIndex);
    static void fill(Dropdown* list, std::vector<std::string> options);
};

}  // namespace sc
