#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gfx {
class Device;
class Texture;
}  // namespace platform::gfx

struct ImGuiContext;

namespace platform {

class PanelModel;

// One frame of input as the panel sees it: the cursor in the window's client pixels, the three
// buttons, the wheel, the keys pressed and released (game scan codes) and the characters typed.
struct PanelInput {
    int mouseX = 0;
    int mouseY = 0;
    bool buttons[3] = {};
    float wheel = 0.0f;  // notches, up positive
    struct Key {
        uint8_t scanCode = 0;
        bool pressed = false;
    };
    std::vector<Key> keys;
    std::string characters;
    bool ctrl = false;
    bool shift = false;
};

// A tool panel drawn into the game window over the scene: the controls of its model laid out by
// their positions (scaled from layout units to pixels), movable, never closed. It lives as long
// as its owner keeps it; each frame the owner feeds it input, then draws it before the frame ends.
class Panel {
public:
    // The panel opens with its top left at (left, top) in client pixels.
    Panel(gfx::Device* device, PanelModel& model, int left, int top);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // False when its font texture could not be made (it then draws nothing, but its model works).
    bool Ok() const { return m_fontTexture != nullptr; }

    // Takes the frame's input and lays the controls out; a control the user worked reaches the
    // model (and its handler) here.
    void Update(const PanelInput& input, float seconds);
    // Draws what Update laid out, in the device's current frame; the device's state is kept.
    void Draw();

    // While true the game should leave the keys (respectively the mouse) alone.
    bool WantsKeyboard() const { return m_wantsKeyboard; }
    bool WantsMouse() const { return m_wantsMouse; }

    // The panel's rectangle on screen after the last update, in client pixels.
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int PixelWidth() const;
    int PixelHeight() const;
    // Pixels per layout unit, and the caption's height above the controls.
    float ScaleX() const { return m_scaleX; }
    float ScaleY() const { return m_scaleY; }
    float TitleHeight() const { return m_titleHeight; }

private:
    void Layout();
    void FeedInput(const PanelInput& input, float seconds);

    gfx::Device* m_device;
    PanelModel& m_model;
    ImGuiContext* m_context = nullptr;
    std::unique_ptr<gfx::Texture> m_fontTexture;
    float m_scaleX = 1.5f;
    float m_scaleY = 1.625f;
    int m_left;
    int m_top;
    float m_titleHeight = 17.0f;
    bool m_placed = false;
    bool m_frameOpen = false;
    bool m_wantsKeyboard = false;
    bool m_wantsMouse = false;
    bool m_lastKeys[256] = {};
};

}  // namespace platform
