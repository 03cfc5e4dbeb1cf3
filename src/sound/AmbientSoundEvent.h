#pragma once

#include "app/Event.h"

// The background ambience of a game: plays one of the five ambient samples, picked by the
// number it is given, and when it fires stops it and schedules the next one, 2 to 12 seconds
// later on the real clock.
class AmbientSoundEvent : public Event {
public:
    explicit AmbientSoundEvent(int random);
    void HandleEvent() override;
    int GetChannel() const { return m_channel; }

    // The sample the number picks.
    static const char* SampleFor(int random);

private:
    int m_channel = -1;
};
