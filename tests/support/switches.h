#pragma once
// Turns a setting switch on or off in the saved game, as the settings panel
// does: the game reads its switches from there.

#include "save/data_manager.h"

namespace sc::test {

inline void saveSwitch(bool SaveData::*field, bool on) {
    DataManager* dm = DataManager::Instance();
    ASSERT_NE(dm, nullptr) << "no data manager to save the switch through";
    SaveData data = dm->Load();
    data.*field = on;
    ASSERT_TRUE(dm->Save(data));
}

}  // namespace sc::test
