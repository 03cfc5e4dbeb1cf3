#pragma once

// Internal to the audio layer: one music track decoded piece by piece into a ring of OpenAL
// buffers on the source of the channel that plays it. The mixer's service thread calls Service
// to refill what was played; everything else is called from the game's thread. The stream's own
// lock keeps the two apart.
#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/SoundFileReader.h"

namespace platform::audio {

class MusicStream {
public:
    static constexpr int kBufferCount = 4;

    // Null, with a reason, when the file cannot be opened or buffers cannot be made.
    static std::unique_ptr<MusicStream> Open(const std::string& path, bool loop, int bufferMilliseconds,
                                             std::string& error);
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // Fills and queues the buffers on the source from the start of the track, and plays it.
    bool Start(ALuint source);
    // Stops the source and takes the buffers off it.
    void Stop();
    // Refills the played buffers and restarts a source that ran dry.
    void Service();
    bool Playing() const;

private:
    MusicStream() = default;
    // Decodes the next piece into the buffer; false at the end of a track that does not loop.
    bool Fill(ALuint buffer);

    mutable std::mutex m_lock;
    std::unique_ptr<SoundFileReader> m_reader;
    bool m_loop = false;
    std::size_t m_framesPerBuffer = 0;
    ALuint m_buffers[kBufferCount] = {};
    ALuint m_source = 0;
    bool m_playing = false;
    bool m_ended = false;
    std::vector<std::int16_t> m_pcm;
};

}  // namespace platform::audio
