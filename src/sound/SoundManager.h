#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Singleton.h"
#include "math/Vector3.h"
#include "platform/audio/AudioSystem.h"
#include "sound/Sound.h"
#include "sound/SoundChannel.h"

// Samples by name, 3D channels whose position, velocity and volume are re-applied every frame
// (with a per-frame callback for sounds that follow an entity), one looping music stream, and the
// four volume settings of "data/config/sound.txt".
class SoundManager : public Singleton<SoundManager> {
public:
    // One-shot sounds farther than this from the listener are not played at all.
    static constexpr float kCutOffDistance = 400.0f;

    SoundManager();
    ~SoundManager();

    // Always true: without sound hardware the mixer runs silently. Tests pass the loopback output.
    bool Initialize(int mixRate, platform::audio::Output output = platform::audio::Output::Device);
    void Close();

    bool LoadOptions();
    // The options file's text from an open file (LoadOptions without the opening).
    void ReadOptions(std::FILE* file);
    bool SaveOptions() const;

    // Loads the sound list "data\Sounds\" + name, appending its samples.
    void LoadSounds(const char* listName);
    // The lines of a sound list from an open file; listPath names it in messages.
    void ReadSoundList(std::FILE* file, const std::string& listPath);
    platform::audio::SampleHandle FindSample(const char* name) const;

    // Plays a sample (loaded now when it is not yet), returning its channel or -1. Without a
    // position it plays at the listener. volume < 0 means 128. A reserved one-shot keeps its
    // channel for as long as the sample plays (its own length in time) on the real clock.
    int PlaySound(const char* name, const Vector3* position, const Vector3* velocity, int volume, bool loop,
                  bool reserve, BEntity* owner, SoundCallback callback);
    void UpdateSound(int channel, const Vector3* position, const Vector3* velocity, int frequency);
    void StopSound(int channel);
    // Stops every sound that belongs to the owner: an entity calls it as it is destroyed, so no
    // record keeps a pointer to what is gone.
    void StopSoundsOf(const BEntity* owner);

    // Once a frame: the listener (when a position is given), then every record's callback,
    // position, velocity and volume.
    void Update(const Vector3* listenerPosition = nullptr, const Vector3* listenerVelocity = nullptr,
                float forwardX = 0.0f, float forwardY = 0.0f, float forwardZ = 1.0f, float topX = 0.0f,
                float topY = 1.0f, float topZ = 0.0f);

    void LoadMusic(const char* name);
    void PlayMusic();
    void UnloadAll();
    void FreeSamples();

    // The volumes, 0 to 255; the audio options change them directly.
    int GetMusicVolume() const { return m_musicVolume; }
    int GetVehicleVolume() const { return m_vehicleVolume; }
    int GetEffectsVolume() const { return m_effectsVolume; }
    int GetAmbientVolume() const { return m_ambientVolume; }
    int GetSfxMasterVolume() const { return m_sfxMasterVolume; }
    // The music volume reaches the playing music at once.
    void SetMusicVolume(int volume);
    void SetVehicleVolume(int volume);
    void SetEffectsVolume(int volume);
    void SetAmbientVolume(int volume);

    int GetMusicChannel() const { return m_musicChannel; }
    const std::vector<std::unique_ptr<Sound>>& GetSamples() const { return m_samples; }
    const std::map<int, SoundChannel>& GetChannels() const { return m_channels; }
    const SoundChannel* FindRecord(int channel) const;
    platform::audio::AudioSystem& GetAudio() { return m_audio; }

    // Tells whether an owner is about to be removed; the entity manager installs its own while it
    // exists. Without one, owners are taken to stay.
    using OwnerRemovedTest = bool (*)(const BEntity* owner);
    static void SetOwnerRemovedTest(OwnerRemovedTest test) { s_ownerRemoved = test; }

private:
    SoundChannel* RecordOf(int channel);
    double PlayingMilliseconds(platform::audio::SampleHandle sample) const;

    // First, so that it outlives everything that plays through it.
    platform::audio::AudioSystem m_audio;
    int m_sfxMasterVolume = 255;
    int m_musicVolume = 32;
    int m_effectsVolume = 128;
    int m_vehicleVolume = 128;
    int m_ambientVolume = 255;
    std::vector<std::unique_ptr<Sound>> m_samples;
    std::map<int, SoundChannel> m_channels;  // by channel index
    platform::audio::StreamHandle m_musicStream = 0;
    int m_musicChannel = -1;

    static inline OwnerRemovedTest s_ownerRemoved = nullptr;
};
