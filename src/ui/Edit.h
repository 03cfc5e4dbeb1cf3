#pragma once

#include <cstdint>
#include <string>

#include "ui/Widget.h"

namespace gui {

// True when typing may insert the character under the mask: an empty mask takes everything; a
// mask beginning with ^ takes what it does not list. Items are single characters or ranges such
// as 0-9 (inclusive, compared as signed bytes).
bool MatchesMask(char c, const std::string& mask);

// A one-line text field: typed characters are appended at the end and Backspace takes the last
// one off; the mask and the limit decide what may be typed. One caret blink is shared by every
// field, so two fields on a screen never blink out of step.
class Edit : public Widget {
public:
    static constexpr uint8_t kKeyBackspace = 14;
    static constexpr double kCaretPhaseMs = 400.0;
    static constexpr uint32_t kDefaultBackground = 0xffd0d0d0;

    Edit() = default;
    ~Edit() override;

    void SetText(const std::string& text) override;
    void Draw() override;
    void Configure(const PropertyMap& properties) override;
    void KeyDown(uint8_t scanCode, uint8_t flags) override;
    void Enter() override;
    // After every change of the text: the OnChange handler.
    virtual void Changed();

    // Empties the text without raising OnChange.
    void Clear() { m_text.clear(); }

    void SetMask(const std::string& mask) { m_mask = mask; }
    const std::string& GetMask() const { return m_mask; }
    // -1 (or any negative value, read as a huge unsigned count) means no limit; 0 forbids typing.
    void SetLimit(int32_t limit) { m_limit = limit; }
    int32_t GetLimit() const { return m_limit; }
    void SetBackgroundColor(uint32_t argb) { m_background = argb; }
    uint32_t GetBackgroundColor() const { return m_background; }
    void SetDrawBackground(bool draw) { m_drawBackground = draw; }
    bool GetDrawBackground() const { return m_drawBackground; }
    ClickHandler& OnChange() { return m_onChange; }

    // The shared caret: visible flag and the real time of its last toggle.
    static bool CaretVisible() { return s_caretVisible; }
    static double CaretToggleTime() { return s_caretToggleTime; }
    static void ResetCaret(double now)
    {
        s_caretVisible = true;
        s_caretToggleTime = now;
    }
    // Flips the caret once more than a phase has passed since its last toggle.
    static void AdvanceCaret(double now);

private:
    size_t LimitCount() const { return size_t(uint32_t(m_limit)); }

    ClickHandler m_onChange;
    uint32_t m_background = kDefaultBackground;
    std::string m_mask;
    int32_t m_limit = -1;
    bool m_drawBackground = true;

    static inline bool s_caretVisible = true;
    static inline double s_caretToggleTime = 0.0;
};

}  // namespace gui
