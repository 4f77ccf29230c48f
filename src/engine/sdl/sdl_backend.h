#pragma once
// The SDL backend: a window with a renderer, its input, and the sound
// device with its mixer.

#include <SDL.h>

#include <memory>
#include <vector>

#include "engine/sdl/mixer.h"
#include "engine/sdl/paced_device.h"
#include "engine/sdl/scene_renderer.h"
#include "engine/world.h"
#include "platform/window.h"

namespace sc::detail {

class SdlBackend;
// Called by a backend as it goes, so the Window API no longer reaches it.
void forgetWindow(const SdlBackend* backend);

class SdlBackend : public Backend {
public:
    static constexpr int LOGICAL_WIDTH = 540;   // pixels
    static constexpr int LOGICAL_HEIGHT = 960;  // pixels

    // Opens the window (and the device, when asked); an error says why not.
    static Result<std::unique_ptr<SdlBackend>> create(const WindowOptions& options);
    ~SdlBackend() override;

    void pollEvents(std::vector<InputEvent>& out) override;
    void present(World& world) override;
    int width() const override { return LOGICAL_WIDTH; }
    int height() const override { return LOGICAL_HEIGHT; }

    // Draws the world and reads it back before presenting.
    Result<Pixels> capture(World& world);
    bool closed() const { return closed_; }
    Mixer* mixer() { return audioDevice_ != 0 || paced_ ? &mixer_ : nullptr; }
    PacedDevice* pacedDevice() { return paced_.get(); }
    // Loop-clock seconds at which the last frame's picture was shown.
    double presentedAt() const { return presentedAt_; }
    // Loop-clock seconds at which the frame about to run starts: its game
    // time. Moving bodies are drawn for the moment the picture is shown,
    // that far past it.
    void setFrameStart(double seconds) { frameStart_ = seconds; }
    std::string rendererName() const;

private:
    SdlBackend() = default;
    void toggleFullscreen();
    void openAudio(bool offscreen);
    void openRecordedAudio();
    void updateTextInput();
    // Game controllers, for their rumble (haptics).
    void openControllers();
    void openController(int deviceIndex);
    void closeController(SDL_JoystickID id);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SceneRenderer> scene_;
    Mixer mixer_;
    SDL_AudioDeviceID audioDevice_ = 0;
    std::unique_ptr<PacedDevice> paced_;
    double presentedAt_ = 0.0;
    double frameStart_ = -1.0;
    double drawSeconds_ = 0.0;  // drawing a frame, smoothed
    double showSeconds_ = 0.0;  // from drawn to shown, smoothed
    bool videoStarted_ = false;
    bool audioStarted_ = false;
    bool controllersStarted_ = false;
    std::vector<SDL_GameController*> controllers_;
    bool closed_ = false;
    bool textInput_ = false;
    bool fingerDown_ = false;
    SDL_FingerID finger_ = 0;
};

}  // namespace sc::detail
