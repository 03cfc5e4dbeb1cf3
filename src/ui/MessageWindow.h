#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "ui/Widget.h"

namespace gui {

// The most recent lines that the game has added (chat, console), newest at the bottom. Lines can
// expire after a time and fade out as they age; expiry happens while the window draws.
class MessageWindow : public Widget {
public:
    static constexpr int32_t kDefaultCapacity = 5;

    struct Message {
        std::string text;
        double time = 0.0;  // real milliseconds when it was added
    };

    explicit MessageWindow(int32_t capacity = kDefaultCapacity);
    ~MessageWindow() override;

    void Draw() override;
    void Configure(const PropertyMap& properties) override;
    virtual void AddMessage(const std::string& text);

    // 0 keeps every message. A negative capacity is refused with a logged error.
    void SetMaxMessages(int32_t capacity);
    // Zero or a negative time: messages never expire.
    void SetMessageTimeout(float milliseconds) { m_timeout = milliseconds > 0.0f ? milliseconds : 0.0f; }
    void SetShiftOnTimeout(bool shift) { m_shiftOnTimeout = shift; }
    void SetDrawBackground(bool draw) { m_drawBackground = draw; }
    void SetBackgroundColor(uint32_t argb) { m_backgroundColor = argb; }
    void SetFadeOnTimeout(bool fade) { m_fadeOnTimeout = fade; }

    int32_t GetMaxMessages() const { return m_capacity; }
    int32_t GetCount() const { return int32_t(m_messages.size()); }
    float GetMessageTimeout() const { return m_timeout; }
    bool GetShiftOnTimeout() const { return m_shiftOnTimeout; }
    bool GetDrawBackground() const { return m_drawBackground; }
    uint32_t GetBackgroundColor() const { return m_backgroundColor; }
    bool GetFadeOnTimeout() const { return m_fadeOnTimeout; }
    // Newest first.
    const std::deque<Message>& GetMessages() const { return m_messages; }

    // The alpha byte of a line of that age: opaque when new, fading quadratically to nothing at
    // the timeout.
    static uint32_t FadeAlpha(double age, double timeout);
    // Where the newest line is drawn for count lines of height lineHeight.
    float FirstLineY(float lineHeight) const;
    // Drops the messages older than the timeout at that real time.
    void Expire(double now);

private:
    std::deque<Message> m_messages;
    int32_t m_capacity = kDefaultCapacity;
    float m_timeout = 0.0f;
    bool m_shiftOnTimeout = true;
    bool m_drawBackground = true;
    uint32_t m_backgroundColor = 0xffffffff;
    bool m_fadeOnTimeout = true;
};

}  // namespace gui
