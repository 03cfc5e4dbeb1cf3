#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// What a tool panel holds: its controls and their states, with no window behind it. The panel
// that draws it turns clicks, typing and dragging into the calls below, and so do tests; the
// owner reads the states and hears of each change through the handler.
enum class PanelControlKind { Group, Check, Radio, Spinner, Slider, Button, Label };

struct PanelControl {
    int id = -1;  // -1: a control nobody refers to (frames, fixed captions)
    PanelControlKind kind = PanelControlKind::Label;
    std::string text;
    // Position and size in the panel's layout units, from its top left.
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int value = 0;  // a check box or radio button: 0 or 1; a spinner or slider: its number
    int minValue = 0;
    int maxValue = 0;
    bool enabled = true;
    bool centred = false;  // a label's text centred in its box
    int group = 0;         // radio buttons of one group exclude each other
};

class PanelModel {
public:
    // Called after a control changed at the user's hand (not after the Set calls).
    using Handler = std::function<void(PanelModel& model, int id)>;

    PanelModel(std::string title, int width, int height) : m_title(std::move(title)), m_width(width), m_height(height) {}

    // Ids must be unique except -1; a second control with a used id is refused (false).
    bool Add(PanelControl control);
    void SetHandler(Handler handler) { m_handler = std::move(handler); }

    PanelControl* Find(int id);
    const PanelControl* Find(int id) const;
    bool IsChecked(int id) const { return GetValue(id) != 0; }
    // 0 for an unknown id.
    int GetValue(int id) const;
    const std::string& GetText(int id) const;
    bool IsEnabled(int id) const;

    // From the owner: no notification. Numbers are held to the control's range.
    void SetValue(int id, int value);
    void SetText(int id, std::string text);
    void Enable(int id, bool enabled);

    // From the user; nothing on an unknown or disabled control. A click toggles a check box,
    // selects a radio button (and clears the others of its group) and presses a button; typing
    // or dragging sets a spinner's or a slider's number, held to its range, and notifies when it
    // changed.
    void Click(int id);
    void Enter(int id, int value);

    const std::vector<PanelControl>& Controls() const { return m_controls; }
    const std::string& Title() const { return m_title; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    void Notify(int id);

    std::string m_title;
    int m_width;
    int m_height;
    std::vector<PanelControl> m_controls;
    Handler m_handler;
};

}  // namespace platform
