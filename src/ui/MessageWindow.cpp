/*
 * Keeps a list of timed messages, newest first, and draws them upwards from the newest line.
 * AddMessage stamps each text with the timer's real time; Draw compares the stamps with the
 * current reading, drops messages past the timeout and fades the others by age. A timeout of 0
 * means that messages neither expire nor fade.
 */
#include "ui/MessageWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Application.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "render/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ClipRect.h"
#include "ui/DrawQuad.h"
#include "ui/Form.h"

namespace gui {

namespace {

// Adding a message ticks the timer first for a fresh stamp, while Draw only reads it. Without a
// timer the time is 0.
double RealNow(bool tick)
{
    Timer* timer = Timer::Instance();
    if (!timer) return 0.0;
    if (tick) timer->Tick();
    return timer->RealTime();
}

}  // namespace

MessageWindow::MessageWindow(int32_t capacity)
{
    SetMaxMessages(capacity);
}

MessageWindow::~MessageWindow() = default;

void MessageWindow::SetMaxMessages(int32_t capacity)
{
    if (capacity < 0) {
        qlog::Printf("ERROR: <MessageWindow::SetMaxMessages> A capacity of %d messages is refused; it stays %d.\n",
                     int(capacity), int(m_capacity));
        return;
    }
    m_capacity = capacity;
    // The oldest messages are at the back and go first; a capacity of 0 sets no limit.
    if (m_capacity != 0)
        while (int32_t(m_messages.size()) > m_capacity) m_messages.pop_back();
}

void MessageWindow::AddMessage(const std::string& text)
{
    // A full window lets its oldest line go first; a capacity of 0 keeps every line.
    if (m_capacity != 0 && int32_t(m_messages.size()) >= m_capacity && !m_messages.empty()) m_messages.pop_back();
    m_messages.push_front(Message{text, RealNow(true)});
}

void MessageWindow::Configure(const PropertyMap& properties)
{
    SetMaxMessages(GetPropertyInt(properties, "MaxMessages", kDefaultCapacity));
    float timeout = 0.0f;
    const std::string timeoutText = GetProperty(properties, "MessageTimeout", "0");
    // Text that is no number, and also "inf" or "nan", counts as no timeout.
    if (std::sscanf(timeoutText.c_str(), "%f", &timeout) != 1 || !std::isfinite(timeout)) timeout = 0.0f;
    SetMessageTimeout(timeout);
    SetShiftOnTimeout(GetPropertyBool(properties, "ShiftOnTimeout", true));
    SetDrawBackground(GetPropertyBool(properties, "DrawBackground", true));
    SetBackgroundColor(uint32_t(GetPropertyInt(properties, "BackgroundColor", int32_t(0xffffffff))));
    SetFadeOnTimeout(GetPropertyBool(properties, "FadeOnTimeout", true));
    Widget::Configure(properties);
}

uint32_t MessageWindow::FadeAlpha(double age, double timeout)
{
    if (timeout <= 0.0) return 255;
    const double f = age / timeout;
    // The fade is quadratic, slow at first: at half the timeout 256 * 0.25 = 64, so alpha is 191.
    // The clamp to 0..255 keeps the unsigned subtraction from wrapping.
    const double faded = std::trunc(256.0 * f * f);
    return 255u - uint32_t(std::min(255.0, std::max(0.0, faded)));
}

void MessageWindow::Expire(double now)
{
    if (m_timeout <= 0.0f) return;
    std::erase_if(m_messages, [&](const Message& m) { return now - m.time > double(m_timeout); });
}

float MessageWindow::FirstLineY(float h) const
{
    const float count = float(m_messages.size());
    float y = float(m_bottom) - h;
    if (m_shiftOnTimeout) {
        // The newest line's place when the oldest touches the top. With top 0, bottom 100 and h
        // 20, 3 messages start at 40; 6 would need 100, above the limit of 80, so they start at 80
        // and the oldest is not shown.
        const float hanging = float(m_top) + (count - 1.0f) * h;
        if (hanging <= float(m_bottom) - h) y = std::max(hanging, float(m_top));
    }
    return y;
}

void MessageWindow::Draw()
{
    if (m_timeout > 0.0f && m_messages.empty()) return;
    float w = 0.0f, h = 0.0f;
    if (DefaultFont) DefaultFont->MeasureText("W", &w, &h);
    const double now = RealNow(false);
    Expire(now);
    // Tested again because Expire may have removed the last message; a window with a timeout hides
    // its background too when empty.
    if (m_timeout > 0.0f && m_messages.empty()) return;

    platform::gfx::Device* device = InterfaceDevice();
    if (!device) return;
    if (m_drawBackground) {
        device->SetFVF(QuadVertexFormat());
        device->SetTexture(0, nullptr);
        DrawQuad(float(m_left), float(m_right), float(m_top), float(m_bottom), m_backgroundColor);
    }
    if (!DefaultFont || h <= 0.0f) return;
    // A line longer than the window is cut at its right edge.
    ClipRect clip(device, float(m_left), float(m_top), float(m_right), float(m_bottom));
    float y = FirstLineY(h);
    for (const Message& m : m_messages) {
        // Later messages are older and stand higher, so none of them would fit either.
        if (y < float(m_top)) break;
        uint32_t color = m_color;
        if (m_timeout > 0.0f && m_fadeOnTimeout)
            color = (color & 0x00ffffffu) | (FadeAlpha(now - m.time, double(m_timeout)) << 24);
        DefaultFont->DrawTextAligned(float(m_left), y, color, m.text.c_str(), 0);
        y -= h;
    }
}

}  // namespace gui
