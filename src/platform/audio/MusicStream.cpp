/*
 * Decodes a sound file piece by piece into a ring of OpenAL buffers queued on one source. Open
 * makes the ring, Start rewinds the file and fills the queue, and repeated calls to Service refill
 * the buffers the source has finished with until the track ends. Playback state is kept under one
 * lock, so control calls and Service can come from different threads.
 */
#include "platform/audio/MusicStream.h"

#include <algorithm>

namespace platform::audio {

std::unique_ptr<MusicStream> MusicStream::Open(const std::string& path, bool loop, int bufferMilliseconds,
                                               std::string& error)
{
    std::unique_ptr<MusicStream> stream(new MusicStream());
    stream->m_reader = SoundFileReader::Open(path, error);
    if (!stream->m_reader) return nullptr;
    stream->m_loop = loop;
    // The buffer length is shared among the ring; a piece of at least 50 ms keeps the service
    // thread from having to run often.
    const int perBuffer = std::max(50, bufferMilliseconds / kBufferCount);
    stream->m_framesPerBuffer =
        static_cast<std::size_t>(std::int64_t(stream->m_reader->Rate()) * perBuffer / 1000);
    // Two values per frame: at 44100 Hz a 100 ms piece is 4410 frames and 8820 values.
    stream->m_pcm.resize(stream->m_framesPerBuffer * 2);
    alGetError();
    alGenBuffers(kBufferCount, stream->m_buffers);
    if (alGetError() != AL_NO_ERROR) {
        // Zero tells the destructor that there are no buffers to delete.
        std::fill(std::begin(stream->m_buffers), std::end(stream->m_buffers), 0u);
        error = "no buffers for the stream";
        return nullptr;
    }
    return stream;
}

MusicStream::~MusicStream()
{
    // Buffers still queued on a source cannot be deleted, so they are detached first.
    Stop();
    if (m_buffers[0]) alDeleteBuffers(kBufferCount, m_buffers);
}

bool MusicStream::Fill(ALuint buffer)
{
    std::size_t filled = 0;
    bool rewound = false;
    // A short looping track may go round several times in one piece. Two empty reads with only a
    // rewind between them mean an empty track and end the loop.
    while (filled < m_framesPerBuffer) {
        const std::size_t got = m_reader->ReadStereo(m_pcm.data() + filled * 2, m_framesPerBuffer - filled);
        if (got > 0) {
            filled += got;
            rewound = false;
            continue;
        }
        // The end of the track: a looping one starts over, unless it has nothing in it at all.
        if (!m_loop || rewound) break;
        m_reader->Rewind();
        rewound = true;
    }
    if (filled == 0) return false;
    alGetError();
    alBufferData(buffer, AL_FORMAT_STEREO16, m_pcm.data(), static_cast<ALsizei>(filled * 2 * sizeof(std::int16_t)),
                 m_reader->Rate());
    return alGetError() == AL_NO_ERROR;
}

bool MusicStream::Start(ALuint source)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_source) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
    }
    m_source = source;
    m_reader->Rewind();
    m_ended = false;
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alGetError();
    int queued = 0;
    for (ALuint buffer : m_buffers) {
        // A track shorter than the ring leaves the remaining buffers unqueued.
        if (!Fill(buffer)) break;
        alSourceQueueBuffers(source, 1, &buffer);
        ++queued;
    }
    if (queued == 0) {
        m_source = 0;
        m_playing = false;
        return false;
    }
    alSourcePlay(source);
    m_playing = true;
    return true;
}

void MusicStream::Stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_playing = false;
    if (!m_source) return;
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    m_source = 0;
}

void MusicStream::Service()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_playing || !m_source) return;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        // After the end nothing more is queued, but the pieces still waiting play out before
        // m_playing turns false.
        if (!m_ended && Fill(buffer)) alSourceQueueBuffers(m_source, 1, &buffer);
        else m_ended = true;
    }
    ALint queued = 0;
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        // Ran dry (the game stalled longer than the buffers last): carry on; or the track is over.
        if (queued > 0) alSourcePlay(m_source);
        else m_playing = false;
    }
}

bool MusicStream::Playing() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_playing;
}

}  // namespace platform::audio
