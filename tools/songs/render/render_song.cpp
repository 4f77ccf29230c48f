// render_song INPUT.mid -o OUTPUT.ogg [--soundfont SF2] [--quality Q] [--tail S]
//
// Every song is brought to one loudness, -16 LUFS integrated (EBU R128), with a
// limiter that keeps the true peak at or under -1 dBTP; the tool measures the
// file it wrote and prints both.
//
// Renders a MIDI file to OGG Vorbis, 44.1 kHz stereo, with FluidSynth.
//
// Timing note: the chart's times are the MIDI file's times, so the audio must
// start exactly at the file's tick 0. The player is driven by FluidSynth's
// sample clock ("player.timing-source" = "sample"), which advances with the
// samples we pull and not with the wall clock: an event at t seconds sounds at
// sample t × 44100 (to within one 64-sample block), however fast we render.
// Nothing is trimmed at the start; the audio lasts the file's length plus a
// tail, so the last notes and the reverb ring out, faded at its very end.
#include <fluidsynth.h>
#include <sndfile.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "midi2chart/midi_file.h"
#include "songs/loudness.h"

namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr int BLOCK = 512;  // frames rendered per call
// Loudness is measured on the file as written, since the encoder moves the
// peaks a little: a song is done when it is this close to the target.
constexpr double LOUDNESS_TOLERANCE = 0.1;

struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct PlayerDeleter {
    void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

// Interleaved stereo frames of the whole song.
std::vector<float> Render(const std::string& midi, const std::string& soundfont, double tailSeconds) {
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    fluid_settings_setnum(settings.get(), "synth.sample-rate", SAMPLE_RATE);
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    fluid_settings_setint(settings.get(), "synth.lock-memory", 0);
    fluid_settings_setnum(settings.get(), "synth.gain", 0.6);
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth) {
        throw std::runtime_error("FluidSynth could not start");
    }
    if (fluid_synth_sfload(synth.get(), soundfont.c_str(), 1) == FLUID_FAILED) {
        throw std::runtime_error("cannot load the soundfont " + soundfont);
    }
    std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth.get()));
    if (fluid_player_add(player.get(), midi.c_str()) != FLUID_OK ||
        fluid_player_play(player.get()) != FLUID_OK) {
        throw std::runtime_error("FluidSynth cannot play " + midi);
    }

    std::vector<float> frames;
    float left[BLOCK];
    float right[BLOCK];
    auto renderBlock = [&] {
        fluid_synth_write_float(synth.get(), BLOCK, left, 0, 1, right, 0, 1);
        for (int i = 0; i < BLOCK; ++i) {
            frames.push_back(left[i]);
            frames.push_back(right[i]);
        }
    };
    // The length comes from the file, not from the player, which reports the end
    // a few seconds late.
    const midi2chart::MidiFile file = midi2chart::ReadMidiFile(midi);
    const double seconds = file.tempoMap().seconds(file.endTick) + tailSeconds;
    const auto total = static_cast<std::size_t>(std::lround(seconds * SAMPLE_RATE));
    frames.reserve(2 * (total + BLOCK));
    while (frames.size() < 2 * total) {
        renderBlock();
    }
    frames.resize(2 * total);
    return frames;
}

// Fades the very end out, so the last reverb does not stop on a click.
void FadeOut(std::vector<float>& frames, double fadeSeconds) {
    const std::size_t count = frames.size() / 2;
    const auto fade = std::min(count, static_cast<std::size_t>(fadeSeconds * SAMPLE_RATE));
    for (std::size_t i = count - fade; i < count; ++i) {
        const float g = static_cast<float>(count - i) / static_cast<float>(fade);
        frames[2 * i] *= g;
        frames[2 * i + 1] *= g;
    }
}

// The frames at the given gain, through the limiter.
std::vector<float> Master(const std::vector<float>& raw, double gainDb, double ceilingDb) {
    std::vector<float> out(raw.size());
    const auto gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    for (std::size_t i = 0; i < raw.size(); ++i) {
        out[i] = raw[i] * gain;
    }
    const std::vector<float> limit = songs::LimiterGain(out, SAMPLE_RATE, ceilingDb);
    for (std::size_t i = 0; i < limit.size(); ++i) {
        out[2 * i] *= limit[i];
        out[2 * i + 1] *= limit[i];
    }
    return out;
}

std::vector<float> ReadOgg(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot read back " + path + ": " + sf_strerror(nullptr));
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    frames.resize(static_cast<std::size_t>(read) * 2);
    return frames;
}

void WriteOgg(const std::string& path, const std::vector<float>& frames, double quality) {
    SF_INFO info{};
    info.samplerate = SAMPLE_RATE;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    }
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    // In pieces: the Vorbis encoder behind libsndfile crashes on one huge write.
    constexpr sf_count_t PIECE = 4096;
    const auto count = static_cast<sf_count_t>(frames.size() / 2);
    sf_count_t written = 0;
    while (written < count) {
        const sf_count_t piece = std::min(PIECE, count - written);
        if (sf_writef_float(file, frames.data() + 2 * written, piece) != piece) {
            break;
        }
        written += piece;
    }
    sf_close(file);
    if (written != count) {
        throw std::runtime_error("could not write all of " + path);
    }
}

// libsndfile gives every Ogg stream a random serial number, so rendering a song
// twice gives two different files of the same sound. Fixing the serial (and
// each page's checksum) makes a remade song byte for byte the one committed.
void FixOggSerial(const std::string& path, std::uint32_t serial) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    auto crc = [](const unsigned char* data, std::size_t size) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value ^= static_cast<std::uint32_t>(data[i]) << 24;
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
            }
        }
        return value;
    };
    std::size_t page = 0;
    while (page + 27 <= bytes.size() && std::equal(bytes.begin() + static_cast<long>(page),
                                                   bytes.begin() + static_cast<long>(page) + 4, "OggS")) {
        const std::size_t segments = bytes[page + 26];
        std::size_t size = 27 + segments;
        if (page + size > bytes.size()) {
            break;
        }
        for (std::size_t i = 0; i < segments; ++i) {
            size += bytes[page + 27 + i];
        }
        if (page + size > bytes.size()) {
            break;
        }
        for (int i = 0; i < 4; ++i) {
            bytes[page + 14 + i] = static_cast<unsigned char>(serial >> (8 * i));
            bytes[page + 22 + i] = 0;
        }
        const std::uint32_t sum = crc(bytes.data() + page, size);
        for (int i = 0; i < 4; ++i) {
            bytes[page + 22 + i] = static_cast<unsigned char>(sum >> (8 * i));
        }
        page += size;
    }
    if (page != bytes.size()) {
        throw std::runtime_error(path + " is not the Ogg file we wrote");
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Renders a Shelf Cats song from MIDI to OGG Vorbis with FluidSynth."};
    std::string input;
    std::string output;
    std::string soundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    double quality = 0.2;  // about 80 kbit/s: a 100 s song is about 1 MB
    double tail = 2.0;
    app.add_option("input", input, "MIDI file")->required()->check(CLI::ExistingFile);
    app.add_option("-o,--output", output, "OGG Vorbis file to write")->required();
    app.add_option("--soundfont", soundfont, "General MIDI soundfont")->check(CLI::ExistingFile);
    app.add_option("--quality", quality, "Vorbis quality, 0 (small) to 1 (best)")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--tail", tail, "seconds kept after the last event")->check(CLI::Range(0.0, 30.0));
    CLI11_PARSE(app, argc, argv);

    try {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);  // soundfont chatter
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        std::vector<float> raw = Render(input, soundfont, tail);
        FadeOut(raw, std::min(tail, 1.0));
        // The serial only tells streams apart within one file; any fixed value will do.
        std::uint32_t serial = 2166136261u;  // FNV-1a of the song's file name
        for (const char c : std::filesystem::path(input).stem().string()) {
            serial = (serial ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        // Every song to one loudness: a gain to the target, a limiter under the
        // true-peak ceiling with some room for the encoder, then the written
        // file measured and the gain or the ceiling corrected until it holds.
        double gainDb = songs::TARGET_LUFS - songs::IntegratedLoudness(raw, SAMPLE_RATE);
        double ceilingDb = songs::TRUE_PEAK_CEILING_DBTP - 0.5;
        double loudness = 0;
        double peak = 0;
        bool done = false;
        for (int pass = 0; pass < 8 && !done; ++pass) {
            WriteOgg(output, Master(raw, gainDb, ceilingDb), quality);
            FixOggSerial(output, serial);
            const std::vector<float> written = ReadOgg(output);
            loudness = songs::IntegratedLoudness(written, SAMPLE_RATE);
            peak = songs::TruePeak(written);
            done = std::abs(loudness - songs::TARGET_LUFS) <= LOUDNESS_TOLERANCE &&
                   peak <= songs::TRUE_PEAK_CEILING_DBTP;
            gainDb += songs::TARGET_LUFS - loudness;
            if (peak > songs::TRUE_PEAK_CEILING_DBTP) {
                ceilingDb -= peak - songs::TRUE_PEAK_CEILING_DBTP + 0.1;
            }
        }
        if (!done) {
            throw std::runtime_error("could not bring " + output + " to " +
                                     std::to_string(songs::TARGET_LUFS) + " LUFS under " +
                                     std::to_string(songs::TRUE_PEAK_CEILING_DBTP) + " dBTP");
        }
        std::vector<float>& frames = raw;
        std::cout << output << ": " << frames.size() / 2.0 / SAMPLE_RATE << " s, " << loudness
                  << " LUFS, true peak " << peak << " dBTP\n";
    } catch (const std::exception& error) {
        std::cerr << "render_song: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
