#include "save/data_manager.h"

#include <system_error>

#include "menu/setting_manager.h"
#include "platform/files.h"
#include "platform/log.h"
#include "stage/stage.h"

namespace sc {

namespace fs = std::filesystem;

fs::path DataManager::savePath() { return fs::path(Files::dataFolder().string() + Filename); }

void DataManager::awake() {
    if (DataManager* first = Instance(); first && first != this) {
        gameObject().destroy();
        return;
    }
    instance_ = this;
    if (!gameObject().parent()) {
        gameObject().dontDestroyOnLoad();
    }

    SaveData data = Load();
    SettingManager::isHapticAvailable = data.isHapticAvailable;
    SettingManager::isMusicAvailable = data.isMusicAvailable;
    SettingManager::isSfxAvailable = data.isSoundAvailable;

    if (data.showCartoon) {
        gameCount = 0;
        if (GameObject* c = cartoon.get()) {
            c->setActive(true);
        }
        data.showCartoon = false;
        Save(data);
    } else {
        gameCount = 2;
    }
}

void DataManager::onDestroy() {
    if (instance_.get() == this) {
        instance_ = {};
    }
}

bool DataManager::keepBrokenFile(const fs::path& path, const std::string& why) {
    auto kept = Files::keepAside(path, BROKEN_SUFFIX);
    if (!kept) {
        Log::error("saved game: {}; it could not be kept aside ({}), so it is left in place and "
                   "nothing is saved over it",
                   why, kept.error());
        brokenFileInPlace_ = true;
        return false;
    }
    Log::error("saved game: {}; kept as {}, starting from a new save", why, kept.value().string());
    brokenFileInPlace_ = false;
    return true;
}

SaveData DataManager::Load() {
    const fs::path path = savePath();
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        brokenFileInPlace_ = false;
        return SaveData{};
    }
    auto text = Files::readText(path);
    if (!text) {
        keepBrokenFile(path, text.error());
        return SaveData{};
    }
    Log::debug("{}", text.value());
    auto data = SaveData::fromJsonText(text.value(), path.string());
    if (!data) {
        keepBrokenFile(path, data.error());
        return SaveData{};
    }
    return std::move(data).value();
}

void DataManager::Save(const SaveData& data) {
    const fs::path path = savePath();
    if (brokenFileInPlace_) {
        // Try once more to move it; the player may have fixed the folder.
        std::error_code ec;
        const std::string why = path.string() + ": the unreadable save is still in place";
        if (fs::exists(path, ec) && !keepBrokenFile(path, why)) {
            return;
        }
        brokenFileInPlace_ = false;
    }
    std::string text;
    try {
        text = data.toJsonText();
    } catch (const std::exception& e) {
        // Only a string that is not UTF-8 gets here; the file keeps the last
        // good save.
        Log::error("saved game: {}: not written: {}", path.string(), e.what());
        return;
    }
    if (const Status written = Files::writeTextAtomic(path, text); !written) {
        Log::error("saved game: not written: {}", written.message());
    }
}

void DataManager::Save(const SaveData& data, bool shouldUpdateStage) {
    Save(data);
    const auto& event = shouldUpdateStage ? Stage::update : Stage::renew;
    if (!event.empty()) {
        event.invoke(data);
    }
}

}  // namespace sc
