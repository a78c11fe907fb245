/*
 * Runs the SDL output device for one stream's sound. open takes the audio subsystem and a device,
 * play swaps the device when the stream's format changes, and close gives both back. wanted_ and
 * device_ are separate states: if a reopen in play fails, sound stays switched on without a device
 * and the next play tries again. lock_ is taken before SdlAudio::lock(), and the methods ending in
 * Locked expect lock_ to be held.
 */
#include "SoundOutput.h"

#include <SDL2/SDL.h>

#include "G711.h"
#include "SdlAudio.h"
#include "platform/sync/LockGuard.h"

namespace tarsil {

SoundOutput::~SoundOutput() {
    close();
}

bool SoundOutput::openDeviceLocked(int rate, int channels) {
    vantor::LockGuard sdl(SdlAudio::lock());
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 512;
    SDL_AudioSpec have{};
    // The last 0 allows no format changes: SDL converts where the hardware differs, so the
    // requested rate and channel count can be stored below.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        return false;
    }
    rate_ = rate;
    channels_ = channels;
    // SDL opens a device paused; without this call the queue would not be played.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SoundOutput::closeDeviceLocked() {
    if (device_ == 0) {
        return;
    }
    vantor::LockGuard sdl(SdlAudio::lock());
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool SoundOutput::open() {
    vantor::LockGuard guard(lock_);
    if (wanted_) {
        return true;
    }
    {
        // This scope lets go of SdlAudio::lock() before openDeviceLocked takes it.
        vantor::LockGuard sdl(SdlAudio::lock());
        if (!SdlAudio::acquire()) {
            return false;
        }
    }
    acquired_ = true;
    // Reuses the format of the last device opened, or 8000 Hz mono the first time; play corrects
    // it if the stream differs.
    if (!openDeviceLocked(rate_ ? rate_ : kDefaultRate, channels_ ? channels_ : 1)) {
        vantor::LockGuard sdl(SdlAudio::lock());
        SdlAudio::release();
        acquired_ = false;
        return false;
    }
    wanted_ = true;
    return true;
}

void SoundOutput::close() {
    vantor::LockGuard guard(lock_);
    closeDeviceLocked();
    if (acquired_) {
        vantor::LockGuard sdl(SdlAudio::lock());
        SdlAudio::release();
        acquired_ = false;
    }
    wanted_ = false;
}

bool SoundOutput::isOpen() {
    vantor::LockGuard guard(lock_);
    return wanted_;
}

void SoundOutput::play(const uint8_t* alaw, size_t count, int rate, int channels) {
    vantor::LockGuard guard(lock_);
    if (!wanted_) {
        return;
    }
    if (rate != rate_ || channels != channels_ || device_ == 0) {
        closeDeviceLocked();
        if (!openDeviceLocked(rate, channels)) {
            return;
        }
    }
    samples_.resize(count);
    G711::decode(alaw, count, samples_.data());
    // Two bytes per sample: at 8000 Hz mono, 500 ms are 8000 bytes. The new block is queued after
    // the check, so it may go past the limit.
    const Uint32 limit = static_cast<Uint32>(rate_ * channels_ * 2 * kMaxQueuedSound_ms / 1000);
    if (SDL_GetQueuedAudioSize(device_) > limit) {
        SDL_ClearQueuedAudio(device_);
    }
    SDL_QueueAudio(device_, samples_.data(), static_cast<Uint32>(count * 2));
}

void SoundOutput::ThreadEnds() {
    SDL_TLSCleanup();
}

}  // namespace tarsil
