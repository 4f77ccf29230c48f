#pragma once
// The one owner of the save file. Every other part asks it for a freshly
// read record (Load), changes the fields it owns and hands the whole record
// back (Save); the file is the single source of truth and the last Save wins.
//
// The file is written through a temporary file and a rename, so an
// interrupted write leaves the old save or the new one. A file that cannot be
// read is renamed aside (".broken", numbered when taken) before anything else
// is written, so the player's progress in it is never overwritten, and the
// game goes on from construction values; a file with some fields wrong is
// kept aside the same way, and the fields that are right are saved again.
// One copy of the game holds the data folder; a second one plays without
// saving.

#include <filesystem>

#include "platform/event.h"
#include "platform/object.h"
#include "platform/result.h"
#include "save/save_data.h"

namespace sc {

class DataManager : public Component {
public:
    static constexpr const char* Filename = "/mirou.json";
    static constexpr const char* BROKEN_SUFFIX = ".broken";

    // The one manager, or null when none has been created (or it is gone).
    static DataManager* Instance() { return instance_.get(); }
    // The data folder's path with Filename appended.
    static std::filesystem::path savePath();

    // A new record read from the file; construction values when there is no
    // file, or when it cannot be read (the file is then kept aside).
    SaveData Load();
    // Writes the whole record, replacing the file. Raises no event. A save
    // that fails is logged, kept as lastSaveError and raises saveFailed.
    Status Save(const SaveData& data);
    // Writes as above, then raises saved with the record and the flag (true:
    // the stage rebuilds itself from it; false: it re-reads it).
    void Save(const SaveData& data, bool shouldUpdateStage);

    // Raised by the two-argument save, after the file is written.
    Event<const SaveData&, bool> saved;
    // Raised with the reason when a save fails.
    Event<const std::string&> saveFailed;

    // The three setting switches of the record last read or written. All
    // on where there is no data manager (a scene of a test's own).
    struct Switches {
        bool haptics = true;
        bool music = true;
        bool sfx = true;
    };
    static Switches switches();

    // The last save that failed since this manager started; empty when none.
    static const std::string& lastSaveError() { return lastSaveError_; }
    // True when another copy of the game holds the data folder: this one
    // reads the save but never writes it.
    static bool readOnly() { return readOnly_; }

    // Set in the scene: the intro cartoon, shown on the very first start.
    Ref<GameObject> cartoon;
    // Game overs counted toward the first rating request: 0 when this start
    // showed the cartoon, 2 otherwise.
    int gameCount = 0;

protected:
    // The first manager becomes Instance; a later one destroys its object.
    // Then: load, and on the first start show the cartoon and save at once.
    void awake() override;
    void onDestroy() override;

private:
    // Moves an unreadable save out of the way; false when it could not.
    static bool keepBrokenFile(const std::filesystem::path& path, const std::string& why);
    Status failed(const std::string& why);
    // The switches of a record just read or handed to Save.
    void keepSwitches(const SaveData& data);

    Switches switches_;

    static inline Ref<DataManager> instance_;
    // A broken file that could not be moved aside: saving would destroy it.
    static inline bool brokenFileInPlace_ = false;
    static inline std::string lastSaveError_;
    static inline bool readOnly_ = false;
};

}  // namespace sc
