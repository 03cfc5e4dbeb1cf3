/*
 * Supplies the behaviour that all interface elements share: reading common properties, passing
 * input to the bound handlers, and dealing with the parent form over ownership and focus.
 * Configure fills the fields, binds handlers by name through the parent and ends with Layout, as
 * SetBounds does, so subclasses place their parts there. The parent pointer is null for a widget
 * outside any form; such a widget has no focus and binds no handlers by name.
 */
#include "ui/Widget.h"

#include "ui/Form.h"

namespace gui {

// The pointer that RemoveChild returns is released, because letting it delete a widget already
// being destroyed would run the destructor twice.
Widget::~Widget()
{
    // A form clears the parent of the children it deletes; a widget still held by a form here
    // leaves that form's list so the form never points at it again.
    if (m_parent) m_parent->RemoveChild(this).release();
}

void Widget::SetText(const std::string& text)
{
    m_text = text;
}

void Widget::SetVisible(bool visible)
{
    m_visible = visible;
}

void Widget::SetActive(bool active)
{
    // HasFocus is true only with a parent, so the pointer can be used here without another check.
    if (m_active && !active && HasFocus()) m_parent->SetFocus(nullptr);
    m_active = active;
}

void Widget::Draw()
{
}

void Widget::Configure(const PropertyMap& properties)
{
    const auto bounds = properties.find("Bounds");
    // The text lists both horizontal edges first: "(10, 110, 20, 40)" is 100 wide and 20 high.
    // Text that does not parse leaves the old rectangle.
    if (bounds != properties.end()) ParseRect(bounds->second, m_left, m_right, m_top, m_bottom);
    m_tabStop = GetPropertyBool(properties, "TabStop", true);
    SetVisible(GetPropertyBool(properties, "Visible", true));
    // The default is the current flag, not true, so a subclass that starts inactive stays so
    // unless the file says otherwise.
    SetActive(GetPropertyBool(properties, "Active", m_active));
    SetText(GetProperty(properties, "Text", std::string()));
    m_color = static_cast<uint32_t>(GetPropertyInt(properties, "Font.Color", static_cast<int32_t>(kDefaultColor)));

    if (m_parent) {
        const auto bind = [&](const char* event, auto& slot, auto binder) {
            const auto it = properties.find(event);
            // An absent or empty name leaves the slot alone, so a handler set from code survives.
            if (it == properties.end() || it->second.empty()) return;
            const std::string what = std::string(event) + " of \"" + m_name + "\"";
            (m_parent->*binder)(it->second, slot, what);
        };
        bind("OnMouseDown", m_onMouseDown, &Form::BindMouseButtonHandler);
        bind("OnMouseUp", m_onMouseUp, &Form::BindMouseButtonHandler);
        bind("OnMouseMove", m_onMouseMove, &Form::BindMoveHandler);
        bind("OnClick", m_onClick, &Form::BindClickHandler);
        bind("OnKeyDown", m_onKeyDown, &Form::BindKeyHandler);
        bind("OnKeyUp", m_onKeyUp, &Form::BindKeyHandler);
        bind("OnEnter", m_onEnter, &Form::BindClickHandler);
        bind("OnExit", m_onExit, &Form::BindClickHandler);
    }
    Layout();
}

// The handler runs from this base method, so an override has to call it to keep the handler
// working. The same holds for the other input methods.
void Widget::MouseDown(MouseButton button, int x, int y)
{
    if (m_onMouseDown) m_onMouseDown(this, button, x, y);
}

void Widget::MouseUp(MouseButton button, int x, int y)
{
    if (m_onMouseUp) m_onMouseUp(this, button, x, y);
}

void Widget::MouseMove(int x, int y)
{
    if (m_onMouseMove) m_onMouseMove(this, x, y);
}

void Widget::Click()
{
    if (m_onClick) m_onClick(this);
}

void Widget::KeyDown(uint8_t scanCode, uint8_t flags)
{
    if (m_onKeyDown) m_onKeyDown(this, scanCode, flags);
}

void Widget::KeyUp(uint8_t scanCode, uint8_t flags)
{
    if (m_onKeyUp) m_onKeyUp(this, scanCode, flags);
}

void Widget::Enter()
{
    if (m_onEnter) m_onEnter(this);
}

void Widget::Exit()
{
    if (m_onExit) m_onExit(this);
}

void Widget::Layout()
{
}

bool Widget::SetParent(Form* form)
{
    // A form never holds itself.
    if (!form || !m_parent || form == this) return false;
    // The returned pointer owns the widget between the two forms; if it is null, nothing has
    // moved.
    std::unique_ptr<Widget> self = m_parent->RemoveChild(this);
    if (!self) return false;
    form->AddChild(std::move(self));
    return true;
}

void Widget::SetBounds(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    m_left = left;
    m_right = right;
    m_top = top;
    m_bottom = bottom;
    Layout();
}

bool Widget::Contains(int x, int y) const
{
    // Edges 10 and 20 cover 11 positions, and widgets that share an edge both contain it. Reversed
    // edges contain nothing.
    return m_left <= x && x <= m_right && m_top <= y && y <= m_bottom;
}

bool Widget::HasFocus() const
{
    return m_parent && m_parent->GetFocused() == this;
}

}  // namespace gui
