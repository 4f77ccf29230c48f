// compose_song SONG.song... --midi-dir DIR [--assets DIR]
//
// Writes DIR/<id>.mid for every song. With --assets it also writes each song's
// asset, assets/song/<id>.json, and the song catalogue assets/data/data_song.json
// with the songs in the order given (the first is the shop's first song).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/files.h"
#include "songs/notation.h"

namespace {

// A failed read becomes an exception here, so the catch in main reports it the same way as a
// notation error or a failed write.
std::string ReadText(const std::filesystem::path& path) {
    const sc::Result<std::string> text = sc::Files::readText(path, sc::Files::SCRIPT_FILE);
    if (!text) {
        throw std::runtime_error(text.error());
    }
    return text.value();
}

// Creates missing parent folders first. Binary mode matters because the same function writes MIDI
// data, where a translated newline byte would corrupt an event.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Closing flushes the buffer, so the check that follows also sees errors, such as a full disk,
    // that appear only when the last bytes go out.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Turns Shelf Cats song texts into MIDI files and song assets."};
    std::vector<std::string> inputs;
    std::string midiDir;
    std::string assetDir;
    app.add_option("songs", inputs, "song texts (.song)")->required()->check(CLI::ExistingFile);
    app.add_option("--midi-dir", midiDir, "folder for the MIDI files")->required();
    app.add_option("--assets", assetDir, "the game's assets folder, for song assets and catalogue");
    CLI11_PARSE(app, argc, argv);

    try {
        // The ordered variant keeps keys in the order they are inserted, so the written files stay
        // stable and easy to compare.
        nlohmann::ordered_json catalogue;
        catalogue["items"] = nlohmann::ordered_json::array();
        for (const std::string& input : inputs) {
            // Only the file name is passed as the source, so a mistake is reported as name:line
            // without the folder.
            const songs::Song song =
                songs::ParseSong(ReadText(input), std::filesystem::path(input).filename());
            const songs::Bytes midi = songs::SongToMidi(song);
            // Each song is written before the next one is parsed, so an error in a later song
            // leaves the earlier files on disk.
            WriteBytes(std::filesystem::path(midiDir) / (song.id + ".mid"),
                       std::string(midi.begin(), midi.end()));
            std::cout << song.id << ": " << song.title << ", " << std::lround(song.seconds()) << " s\n";
            if (assetDir.empty()) {
                continue;
            }
            nlohmann::ordered_json asset;
            asset["audioClip"] = "song/" + song.id + "/audio";
            asset["tabJson"] = "song/" + song.id + "/chart";
            asset["introFillCountOffset"] = song.intro;
            if (!song.wall.empty()) {
                asset["wallTint"] = song.wall;
            }
            // With the replace handler a title holding invalid UTF-8 gets replacement characters,
            // where the default handler would throw.
            WriteBytes(std::filesystem::path(assetDir) / "song" / (song.id + ".json"),
                       asset.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
            catalogue["items"].push_back({{"id", song.id},
                                          {"title", song.title},
                                          {"tier", song.tier},
                                          {"length", std::lround(song.seconds())}});
        }
        // Written after the loop, so the catalogue is replaced only when every song has parsed and
        // been written.
        if (!assetDir.empty()) {
            WriteBytes(
                std::filesystem::path(assetDir) / "data" / "data_song.json",
                catalogue.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
        }
    } catch (const std::exception& error) {
        std::cerr << "compose_song: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
