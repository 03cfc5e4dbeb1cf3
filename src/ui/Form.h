#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/HandlerMap.h"
#include "ui/Widget.h"

namespace gui {

// A widget that holds widgets: every screen, and the scroll bar. It owns its children (in the
// order they were added), knows which one has the focus, which one the mouse is over and which
// one the primary button went down on, routes mouse and keys to them, draws them, and fills
// itself from a form file whose event properties name handlers registered here beforehand.
class Form : public Widget {
public:
    Form() = default;
    ~Form() override;

    // ---- Named handlers. Registering a name again replaces its handler.
    void SetEventHandler(const std::string& name, ClickHandler handler);
    void SetListEventHandler(const std::string& name, SelectItemHandler handler);
    // A handler of any of the five types (mouse and key handlers have no named registration of
    // their own).
    template <typename Handler>
    void SetHandler(const std::string& name, Handler handler)
    {
        m_handlers[name] = std::make_unique<TypedHandlerHolder<Handler>>(std::move(handler));
    }
    const HandlerMap& GetHandlers() const { return m_handlers; }

    // Copy the handler registered under the name into the slot when it has the slot's type; a
    // name that is not registered leaves the slot as it was. A handler of another type is not
    // bound and is logged with `what` (the event and the widget, for the reader of the log).
    // True when bound.
    bool BindClickHandler(const std::string& name, ClickHandler& slot, std::string_view what = {});
    bool BindMouseButtonHandler(const std::string& name, MouseButtonHandler& slot, std::string_view what = {});
    bool BindMoveHandler(const std::string& name, MouseMoveHandler& slot, std::string_view what = {});
    bool BindKeyHandler(const std::string& name, KeyHandler& slot, std::string_view what = {});
    bool BindSelectItemHandler(const std::string& name, SelectItemHandler& slot, std::string_view what = {});

    // ---- Children.
    // Takes the widget (which must have no form yet), makes this form its parent and appends it.
    template <typename W>
    W* AddChild(std::unique_ptr<W> child)
    {
        W* raw = child.get();
        AdoptChild(std::unique_ptr<Widget>(std::move(child)));
        return raw;
    }
    // Takes the widget out: the focus is cleared (without Exit), a hover or capture of it too, and
    // its parent is cleared. The caller gets it back (dropping it deletes it); null when it is
    // not a child of this form.
    std::unique_ptr<Widget> RemoveChild(Widget* child);
    // Deletes every child; no focus, hover or capture remain.
    void DeleteChildren();
    // The first child whose name is exactly this one; null when none, which callers check.
    Widget* FindChild(std::string_view name) const;
    // FindChild of a given class: null when missing or of another class.
    template <typename W>
    W* FindChildAs(std::string_view name) const
    {
        return dynamic_cast<W*>(FindChild(name));
    }
    // The first child whose rectangle holds the point, visible or not; remembered as hovered.
    Widget* ChildAt(int x, int y);
    size_t GetChildCount() const { return m_children.size(); }
    Widget* GetChild(size_t index) const { return index < m_children.size() ? m_children[index].get() : nullptr; }

    // One definition of the form file: creates the widget of that kind through the factory
    // (an unknown kind is skipped silently), names it, adds it, configures it, and gives the focus
    // to the first child when none has it.
    virtual void AddWidget(const std::string& kind, const std::string& name, const PropertyMap& properties);

    // ---- Focus.
    Widget* GetFocused() const { return m_focused; }
    // To an active tab stop (Exit on the old, Enter on the new), or to none (Exit on the old).
    void SetFocus(Widget* child);
    // Tab and the arrow keys: the next (previous) active child, wrapping, tab-stop flag ignored,
    // no Enter or Exit.
    void FocusNext();
    void FocusPrev();
    Widget* GetHovered() const { return m_hovered; }
    Widget* GetCaptured() const { return m_captured; }
    // Forgets the child the primary button went down on: a handler that opens a window over
    // this one keeps the release it will never see from clicking that child later.
    void ForgetCaptured() { m_captured = nullptr; }

    // ---- Loading. Replaces the children with the file's widgets; true when the whole file was
    // read. On a failure the line is logged and the widgets made before it stay.
    bool Load(const std::string& fileName);
    const std::string& GetFileName() const { return m_fileName; }

    // ---- Drawing and input.
    void Draw() override;
    void MouseDown(MouseButton button, int x, int y) override;
    void MouseUp(MouseButton button, int x, int y) override;
    void MouseMove(int x, int y) override;
    void KeyDown(uint8_t scanCode, uint8_t flags) override;
    void KeyUp(uint8_t scanCode, uint8_t flags) override;

private:
    friend class Widget;

    void AdoptChild(std::unique_ptr<Widget> child);
    template <typename Handler>
    bool BindHandler(const std::string& name, Handler& slot, std::string_view what);

    HandlerMap m_handlers;
    std::vector<std::unique_ptr<Widget>> m_children;
    Widget* m_focused = nullptr;
    Widget* m_hovered = nullptr;
    Widget* m_captured = nullptr;
    std::string m_fileName;
};

}  // namespace gui
