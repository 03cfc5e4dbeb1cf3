#include "session/game/ColorCycle.h"

#include <algorithm>
#include <cmath>

ColorKey::ColorKey(int red, int green, int blue, float durationMs)
    : r(static_cast<float>(red & 0xFF) / 255.0f),
      g(static_cast<float>(green & 0xFF) / 255.0f),
      b(static_cast<float>(blue & 0xFF) / 255.0f),
      duration(durationMs)
{
}

ColorCycle::ColorCycle()
{
    // Dawn, the long day, dusk, the long night.
    AddKey({192, 164, 64, 10000.0f});
    AddKey({0, 240, 240, 25000.0f});
    AddKey({0, 240, 240, 200000.0f});
    AddKey({0, 240, 240, 25000.0f});
    AddKey({192, 100, 100, 10000.0f});
    AddKey({24, 24, 48, 12500.0f});
    AddKey({24, 24, 48, 175000.0f});
    AddKey({24, 24, 48, 12500.0f});
}

void ColorCycle::AddKey(const ColorKey& key)
{
    m_keys.push_back(key);
    m_total += key.duration;
}

void ColorCycle::Clear()
{
    m_keys.clear();
    m_startTime = 0.0f;
    m_total = 0.0f;
    m_speed = 0.0f;
    m_color[0] = m_color[1] = m_color[2] = 0;
}

void ColorCycle::SetColor(float r, float g, float b)
{
    // A hair above the exact value, so a key's own colour survives the float arithmetic whole.
    auto toByte = [](float v) {
        const double scaled = static_cast<double>(v) * 255.0 + 1e-3;
        if (!(scaled > 0.0)) return std::uint8_t{0};
        return static_cast<std::uint8_t>(std::min(std::trunc(scaled), 255.0));
    };
    m_color[0] = toByte(r);
    m_color[1] = toByte(g);
    m_color[2] = toByte(b);
}

void ColorCycle::Update(float now)
{
    if (m_keys.empty()) return;
    // Keys that add up to no time at all have nothing to loop over: show the first one.
    if (!(m_total > 0.0f)) {
        SetColor(m_keys.front().r, m_keys.front().g, m_keys.front().b);
        return;
    }

    double t = static_cast<double>(now) - m_startTime;
    if (!std::isfinite(t)) return;
    if (t > m_total) {
        // Whole cycles at once: stepping one cycle at a time would crawl (or stand still, once the
        // start time is too large for a cycle to change it) on a long-running clock.
        const double cycles = std::ceil(t / m_total) - 1.0;
        m_startTime = static_cast<float>(m_startTime + cycles * m_total);
        t = std::clamp(static_cast<double>(now) - m_startTime, 0.0, static_cast<double>(m_total));
    }

    std::size_t current = 0;
    while (current < m_keys.size() && t - m_keys[current].duration > 0.0) {
        t -= m_keys[current].duration;
        ++current;
    }
    if (current == m_keys.size()) {
        current = m_keys.size() - 1;
        t = m_keys[current].duration;
    }
    const ColorKey& key = m_keys[current];
    const ColorKey& previous = m_keys[current == 0 ? m_keys.size() - 1 : current - 1];
    if (key.duration == 0.0f) return;

    const double d = key.duration;
    auto blend = [&](float from, float to) { return static_cast<float>(((d - t) * from + t * to) / d); };
    SetColor(blend(previous.r, key.r), blend(previous.g, key.g), blend(previous.b, key.b));
}

void ColorCycle::GetColor(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) const
{
    r = m_color[0];
    g = m_color[1];
    b = m_color[2];
}
