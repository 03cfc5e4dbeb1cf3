#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/Event.h"
#include "app/Singleton.h"

namespace platform::gfx {
class Device;
class StateBlock;
}  // namespace platform::gfx

namespace gui {

class Form;

// The root of the interface: the stack of open windows, bottom first, which it owns. The top
// window takes the mouse and the keys of each frame in the 640 by 480 interface space; the
// windows draw over the 3D scene with the interface's own render state, and the game's state is
// given back afterwards. A window pushed as covering hides the ones below it from drawing.
class Desktop : public Singleton<Desktop> {
public:
    static constexpr int kMouseInputs = 5;

    // Registers the widget kinds with the factory.
    Desktop();
    // The windows still open are deleted with it.
    ~Desktop();

    // Stores the interface size and records both state blocks; false when the interface's could
    // not be recorded (start-up stops).
    bool Init(int width, int height);
    // Records the saved and the interface state blocks again (after a device reset); true when
    // both exist. A failure of the interface block is logged.
    bool Restore();
    void ReleaseStateBlocks();
    // Gives the device the interface's state again (after the HUD's own drawing).
    void ApplyGuiState();

    // The mouse, then the keys, to the top window.
    void Update();
    // The windows from the lowest drawn one up to the top, in the interface's state.
    void Draw();

    // A null form is ignored.
    void PushWindow(std::unique_ptr<Form> form, bool covers);
    // Takes the top window off. With destroy it is deleted, at once or (deferred) at the next
    // event dispatch, so that a handler running inside it can pop it; without destroy the
    // caller gets it back and owns it. Nothing on an empty stack.
    std::unique_ptr<Form> PopWindow(bool deferDeletion, bool destroy);
    void PopAll(bool deferDeletion);
    int GetWindowCount() const { return int(m_windows.size()); }
    Form* GetTopWindow() const { return m_windows.empty() ? nullptr : m_windows.back().form.get(); }
    Form* GetWindow(int index) const;
    // The lowest window that is drawn (the stack index), -1 when the stack is empty.
    int GetFirstDrawn() const { return m_windows.empty() ? -1 : int(m_firstDrawn); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // The interface's render state: 640 by 480 units (the interface size), y downwards, texel
    // centres on pixel centres, blending and alpha test, no depth, no culling, no lighting.
    static void SetGuiRenderState(platform::gfx::Device& device, int width, int height);

private:
    struct Window {
        std::unique_ptr<Form> form;
        bool covers = false;
    };

    void DispatchMouse();
    void DispatchKeys();
    void UpdateFirstDrawn();
    platform::gfx::Device* GetDevice() const;

    int m_width = 640;
    int m_height = 480;
    uint8_t m_lastButtons[kMouseInputs] = {};
    int m_lastX = 0;
    int m_lastY = 0;
    std::unique_ptr<platform::gfx::StateBlock> m_guiState;
    std::unique_ptr<platform::gfx::StateBlock> m_savedState;
    std::vector<Window> m_windows;
    size_t m_firstDrawn = 0;
};

// Deletes a window that was popped while one of its own handlers ran.
class DeleteWindowEvent : public Event {
public:
    explicit DeleteWindowEvent(std::unique_ptr<Form> form);
    ~DeleteWindowEvent() override;
    void HandleEvent() override;

private:
    std::unique_ptr<Form> m_form;
};

}  // namespace gui
