#include "platform/input/sdl_vibration.h"

#include "platform/core/log.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <limits>

namespace ll {
namespace {

class SdlVibration : public VibrationBackend {
  public:
    SdlVibration() {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
            ready_ = true;
        } else {
            logInfo(std::string("No controller rumble: ") + SDL_GetError());
        }
    }
    // After SDL_Quit (a backend left installed until exit) there is nothing to close.
    ~SdlVibration() override {
        if (!ready_ || !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
        if (controller_) SDL_GameControllerClose(controller_);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    void vibrate(std::int64_t milliseconds) override { rumble(milliseconds); }

    // A controller has no patterns: buzz once for the pattern's total on time.
    void vibratePattern(const std::vector<std::int64_t>& pattern, int) override {
        std::int64_t on = 0;
        for (std::size_t i = 1; i < pattern.size(); i += 2)
            on += std::max<std::int64_t>(0, pattern[i]);
        rumble(on);
    }

    void cancel() override {
        if (SDL_GameController* c = controller()) SDL_GameControllerRumble(c, 0, 0, 0);
    }

  private:
    void rumble(std::int64_t milliseconds) {
        if (milliseconds <= 0) return;
        SDL_GameController* c = controller();
        if (!c) return;
        auto ms = static_cast<Uint32>(
            std::min<std::int64_t>(milliseconds, std::numeric_limits<Uint32>::max()));
        SDL_GameControllerRumble(c, 0xFFFF, 0xFFFF, ms);
    }

    // The first attached controller; looked up again after one is unplugged.
    SDL_GameController* controller() {
        if (!ready_) return nullptr;
        if (controller_ && SDL_GameControllerGetAttached(controller_)) return controller_;
        if (controller_) {
            SDL_GameControllerClose(controller_);
            controller_ = nullptr;
        }
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (!SDL_IsGameController(i)) continue;
            if ((controller_ = SDL_GameControllerOpen(i))) break;
        }
        return controller_;
    }

    bool ready_ = false;
    SDL_GameController* controller_ = nullptr;
};

}  // namespace

std::unique_ptr<VibrationBackend> makeSdlVibration() {
    return std::make_unique<SdlVibration>();
}

}  // namespace ll
