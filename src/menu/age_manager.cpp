/*
 * Asks for a birth date through three lists, stores it in the save data and tells the advert
 * service whether the player counts as a child. At start a saved date hides the gate, yet the
 * lists are still filled and the month handler attached, as ChangeDate may show the gate again. A
 * list position stands for a date part: years count back from the current one, months and days are
 * the position plus one. SaveAge and ChangeDate convert in opposite directions and must stay in
 * step.
 */
#include "menu/age_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/log.h"
#include "save/data_manager.h"

namespace sc {

bool AgeManager::isChild(const Date& birth, const Date& today) {
    return Calendar::daysBetween(birth, today) <= CHILD_DAYS;
}

void AgeManager::applyRule(const Date& birth) const {
    const bool child = isChild(birth, Calendar::today());
    if (child) {
        Log::info("Children Mode");
    }
    // Passes the result either way, so a corrected date can also lift the restriction; start()
    // only ever sets it.
    Ads::service().setIsAgeRestrictedUser(child);
}

void AgeManager::start() {
    DataManager* dm = DataManager::Instance();
    const SaveData data = dm ? dm->Load() : SaveData{};
    const Date today = Calendar::today();
    if (data.birthYear + data.birthMonth + data.birthDay != 0) {
        if (isChild({data.birthYear, data.birthMonth, data.birthDay}, today)) {
            Log::info("Children Mode");
            Ads::service().setIsAgeRestrictedUser(true);
        }
        gameObject().setActive(false);
    }
    fillYears(today.year);
    fillMonths();
    fillDays(ddBirthMonth ? ddBirthMonth->value() : 0);
    if (Dropdown* month = ddBirthMonth.get()) {
        // The handler holds a Ref instead of a bare this, so it does nothing if the list outlives
        // the gate.
        Ref<AgeManager> self(this);
        month->onValueChanged += [self](int index) {
            if (self) self->fillDays(index);
        };
    }
}

// Checked each frame because the lists are often set without notification, which a change handler
// would miss.
void AgeManager::update() {
    if (Button* ok = okButton.get()) {
        ok->setInteractable(dateChosen());
    }
}

// A missing list counts as not chosen, which lets SaveAge use all three without null checks.
bool AgeManager::dateChosen() const {
    for (const Ref<Dropdown>& list : {ddBirthYear, ddBirthMonth, ddBirthDay}) {
        if (!list || list->value() < 0) {
            return false;
        }
    }
    return true;
}

void AgeManager::fill(Dropdown* list, std::vector<std::string> options) {
    if (!list) {
        return;
    }
    list->options = std::move(options);
    list->expanded = false;
    // Without notification, since refilling the months would otherwise call fillDays through the
    // month handler.
    list->setValueWithoutNotify(Dropdown::NONE);
}

void AgeManager::fillYears(int thisYear) {
    std::vector<std::string> years;
    for (int y = thisYear; y >= FIRST_YEAR; --y) {
        years.push_back(std::to_string(y));
    }
    fill(ddBirthYear.get(), std::move(years));
}

void AgeManager::fillMonths() {
    std::vector<std::string> months;
    for (int m = 1; m <= 12; ++m) {
        months.push_back(std::to_string(m));
    }
    fill(ddBirthMonth.get(), std::move(months));
}

void AgeManager::fillDays(int monthIndex) {
    const int m = std::clamp(monthIndex, 0, 11);
    std::vector<std::string> days;
    for (int d = 1; d <= _daysOfMonth[static_cast<std::size_t>(m)]; ++d) {
        days.push_back(std::to_string(d));
    }
    // A day already chosen stays when the new month has it.
    Dropdown* list = ddBirthDay.get();
    // Read before fill resets the list. Position 30, the 31st, is lost on a change to April with
    // its 30 entries, while position 14 stays.
    const int chosen = list && !list->options.empty() ? list->value() : Dropdown::NONE;
    fill(list, std::move(days));
    if (list && chosen >= 0 && chosen < static_cast<int>(list->options.size())) {
        list->setValueWithoutNotify(chosen);
    }
}

void AgeManager::ChangeDate() {
    DataManager* dm = DataManager::Instance();
    const SaveData data = dm ? dm->Load() : SaveData{};
    const Date today = Calendar::today();
    fillYears(today.year);
    fillMonths();
    fillDays(0);
    if (data.birthYear + data.birthMonth + data.birthDay != 0) {
        if (Dropdown* y = ddBirthYear.get()) y->setValueWithoutNotify(today.year - data.birthYear);
        if (Dropdown* mo = ddBirthMonth.get()) mo->setValueWithoutNotify(data.birthMonth - 1);
        // The day list must have the saved month's length before the day is selected in it.
        fillDays(data.birthMonth - 1);
        if (Dropdown* d = ddBirthDay.get()) d->setValueWithoutNotify(data.birthDay - 1);
    }
    gameObject().setActive(true);
}

void AgeManager::SaveAge() {
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        Log::error("age gate: no data manager to save the date in");
        return;
    }
    if (!dateChosen()) {
        return;  // OK waits for a whole date
    }
    // Loaded afresh so that the other fields of the save are written back unchanged.
    SaveData data = dm->Load();
    data.birthYear = Calendar::today().year - ddBirthYear->value();
    data.birthMonth = ddBirthMonth->value() + 1;
    data.birthDay = ddBirthDay->value() + 1;
    dm->Save(data);
    applyRule({data.birthYear, data.birthMonth, data.birthDay});
    gameObject().setActive(false);
}

}  // namespace sc
