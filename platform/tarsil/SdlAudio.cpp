#include "SdlAudio.h"

#include <SDL2/SDL.h>
#include "platform/sync/CriticalLock.h"

namespace tarsil {

vantor::CriticalLock& SdlAudio::lock() {
    static vantor::CriticalLock m;
    return m;
}

bool SdlAudio::acquire() {
    // SDL's own count makes nested init/quit pairs safe.
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void SdlAudio::release() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace tarsil
