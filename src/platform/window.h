#pragma once
// The game in a window: the SDL backend of an Engine. Window::open installs
// it (a portrait window with a 9:16 logical screen of 540 x 960 pixels,
// letterboxed; F11 toggles fullscreen), Window::run is the windowed frame
// loop, and saveScreenshot writes the frame to a PNG. With
// WindowOptions::offscreen there is no display at all (SDL's offscreen
// driver and the software renderer), for screenshots on a headless machine.
// Without a window the engine stays headless: nothing here is needed there.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/result.h"
#include "platform/sprites.h"

namespace sc {

class Engine;

struct WindowOptions {
    std::string title = "Shelf Cats";
    // Window height in screen pixels; 0 fits the display (at most 960). The
    // width follows at 9:16.
    int height = 0;
    bool fullscreen = false;
    // No display: SDL's offscreen video driver, the software renderer and
    // (with audio) the dummy sound driver.
    bool offscreen = false;
    // The software renderer even where a GPU one exists.
    bool softwareRenderer = false;
    // A sound device; without it the audio clock stays virtual, as headless.
    bool audio = true;
    // With audio: in place of the system's sound device, one of the engine's
    // own that takes the mixed output on a steady real-time clock and keeps
    // it, for measuring what the player would hear. Nothing is heard.
    bool recordedAudio = false;
};

// The pixels of a drawn frame, top row first, each 0xRRGGBBAA.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgba;

    Color at(int x, int y) const;
};

namespace Window {

// Opens the window and makes it the engine's backend. Fails (and leaves the
// engine headless) when there is no display or no renderer.
Status open(Engine& engine, const WindowOptions& options = {});
bool isOpen(const Engine& engine);
// Closes the window; the engine goes on headless.
void close(Engine& engine);
// Whether sources play on a sound device (else the virtual clock).
bool hasAudioDevice(const Engine& engine);
// The renderer in use ("opengl", "software", ...); empty without a window.
std::string rendererName(const Engine& engine);

// The windowed loop: input, a frame, the picture, paced at the engine's
// target frame rate, until the window closes or the game quits. Keeps the
// game clock of a playing song on its audio clock. Returns an exit code.
int run(Engine& engine);

// The current frame drawn again, read back in output pixels.
Result<Pixels> capture(Engine& engine);
// The current frame as a PNG file.
Status saveScreenshot(Engine& engine, const std::filesystem::path& file);

// The window lost or regained the input focus (another window, minimised):
// the game pauses a running play on focus loss.
Event<>& onFocusLost();
Event<>& onFocusGained();

}  // namespace Window
}  // namespace sc
