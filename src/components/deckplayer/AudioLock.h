#pragma once
#include <SDL.h>
#include <atomic>
#include <cstdint>

// The audio device locked while this lives: its callback is not running then.
// Device 0 (none open) locks nothing.
class AudioLock {
public:
    explicit AudioLock(uint32_t device) : m_device(device)
    {
        if (m_device)
            SDL_LockAudioDevice(m_device);
    }
    explicit AudioLock(const std::atomic<uint32_t> *device) : AudioLock(device ? device->load() : 0u) {}
    ~AudioLock()
    {
        if (m_device)
            SDL_UnlockAudioDevice(m_device);
    }
    AudioLock(const AudioLock &) = delete;
    AudioLock &operator=(const AudioLock &) = delete;

private:
    uint32_t m_device;
};
