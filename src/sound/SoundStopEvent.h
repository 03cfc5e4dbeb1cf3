#pragma once

#include "app/Event.h"

// Stops a channel when it fires: the end of a reserved one-shot, or of a preview.
class SoundStopEvent : public Event {
public:
    explicit SoundStopEvent(int channel) : m_channel(channel) {}
    void HandleEvent() override;
    int GetChannel() const { return m_channel; }

private:
    int m_channel;
};
