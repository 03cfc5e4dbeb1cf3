#pragma once

#include <string>
#include <string_view>

#include "platform/audio/AudioSystem.h"

// One loaded sample, known by its path below "data\Sounds\".
class Sound {
public:
    // A name may be this long; the path with its folder, 63 characters.
    static constexpr std::size_t kMaxNameLength = 51;
    static constexpr std::size_t kMaxPathLength = 63;

    Sound() = default;
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Loads "data\Sounds\" + name as a 16-bit mono sample, looping or not. False (logged) for a
    // null or too long name, or when the file cannot be loaded.
    bool Load(const char* name, bool loop);

    const std::string& GetPath() const { return m_path; }
    platform::audio::SampleHandle GetSample() const { return m_sample; }

private:
    std::string m_path;
    platform::audio::AudioSystem* m_audio = nullptr;
    platform::audio::SampleHandle m_sample = 0;
};

// The file a name below "data\Sounds\" stands for, resolved for opening. False, with the reason,
// when the name leaves the folder or names something that is there but is not a regular file (a
// folder, a device, a pipe): such a name is never opened. A name that names nothing passes, and
// its open fails as any missing file does.
bool ResolveSoundFile(std::string_view name, std::string& resolved, std::string& reason);
