#include "save/data_manager.h"

#include <system_error>

#include "platform/files.h"
#include "platform/log.h"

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
    lastSaveError_.clear();
    bool heldByAnother = false;
    const Status held = Files::holdDataFolder(&heldByAnother);
    readOnly_ = heldByAnother;
    if (heldByAnother) {
        // Another copy of the game has this folder: it keeps its save, and
        // this copy plays on without saving.
        Log::warn("saved game: {}; this copy plays without saving", held.message());
    } else if (!held) {
        Log::error("saved game: {}", held.message());  // its saves will fail and say so
    }

    SaveData data = Load();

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

DataManager::Switches DataManager::switches() {
    const DataManager* dm = Instance();
    return dm ? dm->switches_ : Switches{};
}

void DataManager::keepSwitches(const SaveData& data) {
    switches_ = {data.isHapticAvailable, data.isMusicAvailable, data.isSoundAvailable};
}

void DataManager::onDestroy() {
    if (instance_.get() == this) {
        instance_ = {};
        if (!readOnly_) {
            Files::releaseDataFolder();  // nothing when it was never held
        }
        readOnly_ = false;
    }
}

bool DataManager::keepBrokenFile(const fs::path& path, const std::string& why) {
    if (readOnly_) {
        // The file belongs to the copy of the game that holds the folder.
        Log::error("saved game: {}; left to the copy of the game that holds the folder", why);
        return false;
    }
    auto kept = Files::keepAside(path, BROKEN_SUFFIX);
    if (!kept) {
        Log::error(
            "saved game: {}; it could not be kept aside ({}), so it is left in place and "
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
        keepSwitches(SaveData{});
        return SaveData{};
    }
    auto text = Files::readText(path, Files::SAVE_FILE);
    if (!text) {
        keepBrokenFile(path, text.error());
        keepSwitches(SaveData{});
        return SaveData{};
    }
    Log::debug("{}", validUtf8(text.value()));
    std::vector<std::string> problems;
    auto data = SaveData::fromJsonText(text.value(), path.string(), &problems);
    if (!data) {
        keepBrokenFile(path, data.error());
        keepSwitches(SaveData{});
        return SaveData{};
    }
    keepSwitches(data.value());
    if (!problems.empty()) {
        // Only the wrong fields are lost: the file is kept as it was, and the
        // rest of the record is saved at once in its place.
        for (const std::string& p : problems) {
            Log::error("saved game: {}", p);
        }
        if (!readOnly_ && keepBrokenFile(path, path.string() + ": " + std::to_string(problems.size()) +
                                                   " fields could not be read")) {
            Save(data.value());
        }
    }
    return std::move(data).value();
}

Status DataManager::Save(const SaveData& data) {
    // What the player switched counts at once, even where it cannot be kept.
    keepSwitches(data);
    if (readOnly_) {
        return Status::ok();  // said once at the start: this copy does not save
    }
    const fs::path path = savePath();
    if (brokenFileInPlace_) {
        // Try once more to move it; the player may have fixed the folder.
        std::error_code ec;
        const std::string why = path.string() + ": the unreadable save is still in place";
        if (fs::exists(path, ec) && !keepBrokenFile(path, why)) {
            return failed(why);
        }
        brokenFileInPlace_ = false;
    }
    if (const Status written = Files::writeTextAtomic(path, data.toJsonText()); !written) {
        return failed(written.message());
    }
    return Status::ok();
}

Status DataManager::failed(const std::string& why) {
    Log::error("saved game: not written: {}", why);
    lastSaveError_ = why;
    if (!saveFailed.empty()) {
        saveFailed.invoke(why);
    }
    return Status::error(why);
}

void DataManager::Save(const SaveData& data, bool shouldUpdateStage) {
    Save(data);
    saved.invoke(data, shouldUpdateStage);
}

}  // namespace sc
