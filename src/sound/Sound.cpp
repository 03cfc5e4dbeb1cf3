/*
 * Turns a name below the sounds folder into a sample of the sound manager's audio system and frees
 * that sample when the Sound goes. Load checks the name's length, then lets ResolveSoundFile
 * decide whether the path may be opened at all.
 */
#include "sound/Sound.h"

#include "app/Log.h"
#include "platform/Files.h"
#include "sound/SoundManager.h"

namespace {
constexpr const char* kSoundFolder = "data\\Sounds\\";
}

bool ResolveSoundFile(std::string_view name, std::string& resolved, std::string& reason)
{
    resolved.clear();
    if (!platform::StaysInsideFolder(name)) {
        reason = "the name leaves the sounds folder";
        return false;
    }
    const std::string path = std::string(kSoundFolder) + std::string(name);
    if ((platform::FileExists(path) || platform::DirectoryExists(path)) && !platform::IsRegularFile(path)) {
        reason = "it is not a regular file";
        return false;
    }
    resolved = platform::ResolvePath(path);
    return true;
}

Sound::~Sound()
{
    if (m_audio && m_sample) m_audio->FreeSample(m_sample);
}

bool Sound::Load(const char* name, bool loop)
{
    if (!name) {
        qlog::Write("<Sound::Load>Sound file name is null.");
        return false;
    }
    const std::string path = std::string(kSoundFolder) + name;
    // The two limits agree: the folder takes 12 characters, and 12 + 51 = 63.
    if (std::char_traits<char>::length(name) > kMaxNameLength || path.size() > kMaxPathLength) {
        qlog::Printf("<Sound::Load>Sound file name too long (at most %zu characters): %s\n", kMaxNameLength, name);
        return false;
    }
    SoundManager* manager = SoundManager::Instance();
    if (!manager) return false;
    platform::audio::AudioSystem& audio = manager->GetAudio();
    // The old sample goes before the new one is tried, so a load that fails from here on leaves
    // the new path with sample 0.
    if (m_audio && m_sample) m_audio->FreeSample(m_sample);
    m_sample = 0;
    m_audio = nullptr;
    m_path = path;
    std::string resolved;
    std::string reason;
    if (!ResolveSoundFile(name, resolved, reason)) {
        qlog::Printf("<Sound::Load>Failed to load %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    m_sample = audio.LoadSample(resolved, loop);
    // Set only together with a sample, so the destructor of a Sound that never loaded frees
    // nothing.
    m_audio = m_sample ? &audio : nullptr;
    if (!m_sample) {
        qlog::Printf("<Sound::Load>Failed to load %s: %s\n", path.c_str(), audio.LastError().c_str());
        return false;
    }
    return true;
}
