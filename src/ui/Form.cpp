/*
 * Runs a container of widgets: it loads them from a form file, binds their events to handlers
 * registered by name, and passes drawing, mouse and keys on to them. Handlers have to be
 * registered before Load, because each widget looks its own up while AddWidget configures it
 * during parsing. Focus, hover and capture are plain pointers into m_children, so whatever takes a
 * child out must clear them as well. Mouse input finds its child through ChildAt, while keys go to
 * the focused child unless the form uses them for navigation.
 */
#include "ui/Form.h"

#include <algorithm>
#include <fstream>

#include "app/Log.h"
#include "platform/Files.h"
#include "ui/FormParser.h"
#include "ui/FormScanner.h"
#include "ui/WidgetFactory.h"

namespace gui {
namespace {

constexpr uint8_t kScanEscape = 1;
constexpr uint8_t kScanTab = 15;
constexpr uint8_t kScanUp = 200;
constexpr uint8_t kScanDown = 208;
constexpr uint8_t kShiftFlag = 0x02;

const char* HandlerTypeName(const std::type_info& type)
{
    if (type == typeid(ClickHandler)) return "click";
    if (type == typeid(MouseButtonHandler)) return "mouse button";
    if (type == typeid(MouseMoveHandler)) return "mouse move";
    if (type == typeid(KeyHandler)) return "key";
    if (type == typeid(SelectItemHandler)) return "select item";
    return "unknown";
}

}  // namespace

Form::~Form()
{
    // Done here while the members still exist, so a child's destructor can still reach the form's
    // pointers and list.
    DeleteChildren();
}

void Form::SetEventHandler(const std::string& name, ClickHandler handler)
{
    SetHandler(name, std::move(handler));
}

void Form::SetListEventHandler(const std::string& name, SelectItemHandler handler)
{
    SetHandler(name, std::move(handler));
}

template <typename Handler>
bool Form::BindHandler(const std::string& name, Handler& slot, std::string_view what)
{
    const auto it = m_handlers.find(name);
    // An unregistered name is not logged; only a type mismatch is.
    if (it == m_handlers.end() || !it->second) return false;
    if (it->second->Type() != typeid(Handler)) {
        // A form file that names a handler for the wrong event would otherwise call it with
        // arguments it does not take; it stays unbound, and the log says why.
        std::string line = "WARNING Handler \"" + name + "\" is a " + HandlerTypeName(it->second->Type()) +
                           " handler, not a " + HandlerTypeName(typeid(Handler)) + " handler";
        if (!what.empty()) line += std::string("; ") + std::string(what) + " stays unbound";
        if (!m_fileName.empty()) line += " (\"" + m_fileName + "\")";
        qlog::Write(line + "\n");
        return false;
    }
    // The cast is valid only because the stored type was compared with Handler above.
    slot = static_cast<const TypedHandlerHolder<Handler>&>(*it->second).Get();
    return true;
}

bool Form::BindClickHandler(const std::string& name, ClickHandler& slot, std::string_view what)
{
    return BindHandler(name, slot, what);
}

bool Form::BindMouseButtonHandler(const std::string& name, MouseButtonHandler& slot, std::string_view what)
{
    return BindHandler(name, slot, what);
}

bool Form::BindMoveHandler(const std::string& name, MouseMoveHandler& slot, std::string_view what)
{
    return BindHandler(name, slot, what);
}

bool Form::BindKeyHandler(const std::string& name, KeyHandler& slot, std::string_view what)
{
    return BindHandler(name, slot, what);
}

bool Form::BindSelectItemHandler(const std::string& name, SelectItemHandler& slot, std::string_view what)
{
    return BindHandler(name, slot, what);
}

void Form::AdoptChild(std::unique_ptr<Widget> child)
{
    if (!child) return;
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

std::unique_ptr<Widget> Form::RemoveChild(Widget* child)
{
    if (!child) return nullptr;
    // The focus is dropped whichever child is taken out, not only when that child had it.
    m_focused = nullptr;
    if (m_hovered == child) m_hovered = nullptr;
    if (m_captured == child) m_captured = nullptr;
    std::unique_ptr<Widget> owned;
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (it->get() == child) {
            // The pointer is released before the erase, which then destroys an empty unique_ptr
            // and leaves the widget alive for the caller.
            owned.reset(it->release());
            it = m_children.erase(it);
        } else {
            ++it;
        }
    }
    if (owned) owned->m_parent = nullptr;
    return owned;
}

void Form::DeleteChildren()
{
    // The list is emptied first, so a child's destructor that reaches back into this form finds
    // nothing of itself.
    std::vector<std::unique_ptr<Widget>> children;
    children.swap(m_children);
    m_focused = nullptr;
    m_hovered = nullptr;
    m_captured = nullptr;
    // All parents are cleared before the first child is destroyed, so no destructor sees a parent
    // through m_parent.
    for (auto& child : children) {
        if (child) child->m_parent = nullptr;
    }
    children.clear();
}

Widget* Form::FindChild(std::string_view name) const
{
    for (const auto& child : m_children) {
        if (child->m_name == name) return child.get();
    }
    return nullptr;
}

Widget* Form::ChildAt(int x, int y)
{
    // Reset first, so a point over no child leaves nothing hovered. Where children overlap, the
    // one added earliest wins.
    m_hovered = nullptr;
    for (const auto& child : m_children) {
        if (child->Contains(x, y)) {
            m_hovered = child.get();
            break;
        }
    }
    return m_hovered;
}

void Form::AddWidget(const std::string& kind, const std::string& name, const PropertyMap& properties)
{
    std::unique_ptr<Widget> created = WidgetFactory::Create(kind);
    if (!created) return;
    created->SetName(name);
    // The widget joins the form before Configure, since binding a handler, as Edit does for
    // OnChange, goes through m_parent.
    Widget* widget = AddChild(std::move(created));
    widget->Configure(properties);
    // SetFocus may refuse the first child, for example when it is no tab stop. The focus then
    // stays empty, and the same first child is tried again after the next definition.
    if (!m_focused && !m_children.empty()) SetFocus(m_children.front().get());
}

void Form::SetFocus(Widget* child)
{
    // MouseMove asks for the focus on each move over a child; this test keeps Exit and Enter from
    // repeating.
    if (child == m_focused) return;
    if (!child) {
        Widget* old = m_focused;
        // When the focus goes to none, it is cleared before Exit runs, so the old child no longer
        // counts as focused there.
        m_focused = nullptr;
        if (old) old->Exit();
        return;
    }
    // A refused request leaves the present focus as it is, without an Exit.
    if (child->m_parent != this || !child->m_active || !child->m_tabStop) return;
    Widget* old = m_focused;
    // Here Exit runs while m_focused still names the old child, and Enter runs once it names the
    // new one.
    if (old) old->Exit();
    m_focused = child;
    child->Enter();
}

void Form::FocusNext()
{
    const size_t count = m_children.size();
    if (count == 0) return;
    size_t start = 0;
    if (m_focused) {
        for (size_t i = 0; i < count; ++i) {
            if (m_children[i].get() == m_focused) {
                // With 3 children and the focus on index 2 the search starts at (2 + 1) % 3 = 0.
                // The focused child itself is the last candidate.
                start = (i + 1) % count;
                break;
            }
        }
    }
    for (size_t step = 0; step < count; ++step) {
        Widget* candidate = m_children[(start + step) % count].get();
        if (candidate->m_active) {
            m_focused = candidate;
            return;
        }
    }
    // With no active child left the focus is given up through SetFocus, so the old child does get
    // its Exit.
    SetFocus(nullptr);
}

void Form::FocusPrev()
{
    const size_t count = m_children.size();
    if (count == 0) return;
    size_t start = count - 1;
    if (m_focused) {
        for (size_t i = 0; i < count; ++i) {
            if (m_children[i].get() == m_focused) {
                // The count is added before subtracting because size_t cannot go below zero: from
                // index 0 of 3, (0 + 3 - 1) % 3 = 2.
                start = (i + count - 1) % count;
                break;
            }
        }
    }
    for (size_t step = 0; step < count; ++step) {
        // Going backwards from start 2 of 3, steps 0, 1 and 2 try indexes 2, 1 and 0.
        Widget* candidate = m_children[(start + count - step) % count].get();
        if (candidate->m_active) {
            m_focused = candidate;
            return;
        }
    }
    // Back where it started without an active child: the focus stays as it was.
}

bool Form::Load(const std::string& fileName)
{
    // The old children go before the file is checked, so a file that cannot be opened leaves the
    // form empty.
    DeleteChildren();
    // Set before parsing, because BindHandler names the file in its warnings.
    m_fileName = fileName;

    // Only a regular file is opened: a folder or a pipe named in its place would hang or fail
    // the read.
    std::ifstream stream;
    if (!platform::IsRegularFile(fileName) || !platform::OpenInput(stream, fileName)) {
        qlog::Write("Failed to load form: \"" + fileName + "\"\n");
        return false;
    }
    try {
        FormScanner scanner(stream);
        FormParser parser(scanner, *this);
        parser.ParseFile();
    } catch (const ParseException& e) {
        qlog::Write("\"" + fileName + "\" - parse error " + e.Format() + "\n");
        return false;
    } catch (const ScanException& e) {
        qlog::WriteLogOnly("\"" + fileName + "\" - scan error " + e.Format() + "\n");
        return false;
    }
    return true;
}

void Form::Draw()
{
    // Last to first: the first child is drawn on top, as ChildAt finds it first.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->m_visible) (*it)->Draw();
    }
}

void Form::MouseDown(MouseButton button, int x, int y)
{
    Widget* child = ChildAt(x, y);
    const bool primary = button == MouseButton::Left;
    if (child) {
        // Captured before the child's own handler runs, so a handler that calls ForgetCaptured has
        // the last word.
        if (primary) m_captured = child;
        child->MouseDown(button, x, y);
        return;
    }
    if (primary) m_captured = nullptr;
    Widget::MouseDown(button, x, y);
}

void Form::MouseUp(MouseButton button, int x, int y)
{
    Widget* child = ChildAt(x, y);
    // The decisions below use this copy, so a handler that changes m_captured during the release
    // does not alter them.
    Widget* captured = m_captured;
    const bool primary = button == MouseButton::Left;
    // The captured child gets the release wherever the mouse is. The child under the mouse gets it
    // only when nothing was captured, so the event is not delivered twice.
    if (captured) captured->MouseUp(button, x, y);
    if (child) {
        if (!captured) child->MouseUp(button, x, y);
        // Releasing another button keeps the capture, so a left press that is still held can end
        // in a click.
        if (!primary) return;
        // Cleared before Click, so the click handler finds no capture left.
        m_captured = nullptr;
        // A click is a press and a release over the same child.
        if (child == captured) child->Click();
        return;
    }
    // The form itself is clicked only when the release is over no child and no child holds the
    // capture; dragging off a button therefore clicks nothing.
    if (primary && !captured) Widget::Click();
    Widget::MouseUp(button, x, y);
    if (primary) m_captured = nullptr;
}

void Form::MouseMove(int x, int y)
{
    Widget* child = ChildAt(x, y);
    // While a child is captured it receives the moves even outside its rectangle, and the focus
    // does not follow the mouse.
    if (m_captured) {
        m_captured->MouseMove(x, y);
        return;
    }
    if (child) {
        // Hovering is enough to move the focus. The child gets the move even if SetFocus refuses
        // it.
        SetFocus(child);
        child->MouseMove(x, y);
    }
}

void Form::KeyDown(uint8_t scanCode, uint8_t flags)
{
    switch (scanCode) {
    case kScanEscape:
        if (Widget* cancel = FindChild("Cancel")) {
            cancel->Click();
            return;
        }
        // Without a child named "Cancel", Escape goes to the focused child like an ordinary key.
        break;
    case kScanTab:
        if (flags & kShiftFlag) {
            FocusPrev();
        } else {
            FocusNext();
        }
        return;
    case kScanDown:
        FocusNext();
        return;
    case kScanUp:
        FocusPrev();
        return;
    default:
        break;
    }
    if (m_focused) m_focused->KeyDown(scanCode, flags);
}

void Form::KeyUp(uint8_t scanCode, uint8_t flags)
{
    // The release goes to the child focused now: after Tab has moved the focus, the new child gets
    // the release of Tab.
    if (m_focused) m_focused->KeyUp(scanCode, flags);
}

}  // namespace gui
