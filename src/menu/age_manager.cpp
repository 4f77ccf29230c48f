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
        Ref<AgeManager> self(this);
        month->onValueChanged += [self](int index) {
            if (self) self->fillDays(index);
        };
    }
}

void AgeManager::fill(Dropdown* list, std::vector<std::string> options) {
    if (!list) {
        return;
    }
    list->options = std::move(options);
    list->expanded = false;
    list->setValueWithoutNotify(0);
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
    fill(ddBirthDay.get(), std::move(days));
}

void AgeManager::SaveAge() {
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        Log::error("age gate: no data manager to save the date in");
        return;
    }
    SaveData data = dm->Load();
    data.birthYear = Calendar::today().year - (ddBirthYear ? ddBirthYear->value() : 0);
    data.birthMonth = (ddBirthMonth ? ddBirthMonth->value() : 0) + 1;
    data.birthDay = (ddBirthDay ? ddBirthDay->value() : 0) + 1;
    dm->Save(data);
    gameObject().setActive(false);
}

}  // namespace sc
