#pragma once

#include <cstdint>
#include <string>

#include "ui/Handlers.h"
#include "ui/PropertyMap.h"

namespace gui {

class Form;

// The element of the interface: forms and the widgets that form files create. It has a name, a
// text, a colour, a rectangle in the 640 by 480 interface space (absolute, left/right/top/bottom,
// y downwards), three flags, the form that holds it and one handler per event. Input calls turn
// into handler calls; subclasses override what they draw and how they take input.
class Widget {
public:
    static constexpr uint32_t kDefaultColor = 0xff000000;

    Widget() = default;
    // Leaves the parent form.
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // ---- Virtual operations.
    virtual void SetText(const std::string& text);
    virtual void SetVisible(bool visible);
    // Clearing the active flag of the focused widget clears its form's focus first (OnExit).
    virtual void SetActive(bool active);
    virtual void Draw();
    // The common properties, in this order: Bounds, TabStop, Visible, Active, Text, Font.Color,
    // the event handlers by name from the parent form, then Layout. Never fails.
    virtual void Configure(const PropertyMap& properties);
    virtual void MouseDown(MouseButton button, int x, int y);
    virtual void MouseUp(MouseButton button, int x, int y);
    virtual void MouseMove(int x, int y);
    virtual void Click();
    virtual void KeyDown(uint8_t scanCode, uint8_t flags);
    virtual void KeyUp(uint8_t scanCode, uint8_t flags);
    // The widget has received the focus.
    virtual void Enter();
    // The widget has lost the focus.
    virtual void Exit();
    // After the rectangle changed and at the end of Configure.
    virtual void Layout();

    // ---- Parent, rectangle, focus.
    // Moves this widget from its form into another one (appended to its children). A widget
    // without a form is owned by whoever made it and joins one with Form::AddChild; for it, and
    // for a null form, this does nothing and returns false.
    bool SetParent(Form* form);
    Form* GetParent() const { return m_parent; }
    void SetBounds(int32_t left, int32_t right, int32_t top, int32_t bottom);
    // Every edge inclusive.
    bool Contains(int x, int y) const;
    // True when the parent form's focused child is this widget.
    bool HasFocus() const;

    // ---- Fields.
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetText() const { return m_text; }
    uint32_t GetColor() const { return m_color; }
    void SetColor(uint32_t color) { m_color = color; }
    int32_t GetUserValue() const { return m_userValue; }
    void SetUserValue(int32_t value) { m_userValue = value; }
    int32_t GetLeft() const { return m_left; }
    int32_t GetRight() const { return m_right; }
    int32_t GetTop() const { return m_top; }
    int32_t GetBottom() const { return m_bottom; }
    bool IsTabStop() const { return m_tabStop; }
    void SetTabStop(bool tabStop) { m_tabStop = tabStop; }
    bool IsVisible() const { return m_visible; }
    bool IsActive() const { return m_active; }

    // ---- Handlers from code (screens usually bind them by name through the form file).
    void SetOnMouseDown(MouseButtonHandler handler) { m_onMouseDown = std::move(handler); }
    void SetOnMouseUp(MouseButtonHandler handler) { m_onMouseUp = std::move(handler); }
    void SetOnMouseMove(MouseMoveHandler handler) { m_onMouseMove = std::move(handler); }
    void SetOnClick(ClickHandler handler) { m_onClick = std::move(handler); }
    void SetOnKeyDown(KeyHandler handler) { m_onKeyDown = std::move(handler); }
    void SetOnKeyUp(KeyHandler handler) { m_onKeyUp = std::move(handler); }
    void SetOnEnter(ClickHandler handler) { m_onEnter = std::move(handler); }
    void SetOnExit(ClickHandler handler) { m_onExit = std::move(handler); }
    const ClickHandler& GetOnClick() const { return m_onClick; }

protected:
    friend class Form;

    std::string m_name;
    int32_t m_userValue = 0;
    MouseButtonHandler m_onMouseDown;
    MouseButtonHandler m_onMouseUp;
    MouseMoveHandler m_onMouseMove;
    ClickHandler m_onClick;
    KeyHandler m_onKeyDown;
    KeyHandler m_onKeyUp;
    ClickHandler m_onEnter;
    ClickHandler m_onExit;
    std::string m_text;
    uint32_t m_color = kDefaultColor;
    int32_t m_left = 0;
    int32_t m_right = 0;
    int32_t m_top = 0;
    int32_t m_bottom = 0;
    bool m_tabStop = true;
    bool m_visible = true;
    bool m_active = true;
    Form* m_parent = nullptr;  // not owning: the form owns this widget
};

}  // namespace gui
