#pragma once

#include <cstdint>
#include <vector>

// One step of the clear-colour animation: the colour reached at the end of the step and the time
// it takes to blend into it from the step before.
struct ColorKey {
    float r = 0.0f;  // 0.0 to 1.0
    float g = 0.0f;
    float b = 0.0f;
    float duration = 0.0f;  // ms

    ColorKey() = default;
    // From 8-bit components (only their low 8 bits count) and a duration in ms.
    ColorKey(int red, int green, int blue, float durationMs);
};

// The colour the in-game states clear to, blended from a looping list of keys on the game clock.
// Without keys from a race or deathmatch file it runs the built-in day and night.
class ColorCycle {
public:
    // The built-in day and night: 470 s in all.
    ColorCycle();

    void AddKey(const ColorKey& key);
    // No keys; start, total, speed and colour all 0.
    void Clear();
    void Start(float time) { m_startTime = time; }
    // Recomputes the colour for the game-clock time now (ms).
    void Update(float now);
    void GetColor(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) const;

    // Kept from the files; the cycle runs at its keys' durations whatever it holds.
    void SetSpeed(float speed) { m_speed = speed; }
    float GetSpeed() const { return m_speed; }

    const std::vector<ColorKey>& GetKeys() const { return m_keys; }
    float GetStartTime() const { return m_startTime; }
    float GetTotal() const { return m_total; }

private:
    void SetColor(float r, float g, float b);

    std::vector<ColorKey> m_keys;
    float m_startTime = 0.0f;
    float m_total = 0.0f;
    float m_speed = 1.0f;
    std::uint8_t m_color[3] = {0, 0, 0};
};
