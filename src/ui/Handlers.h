#pragma once

#include <cstdint>

#include <boost/function.hpp>

namespace gui {

class Widget;
struct ListItem;  // a list-view row (ListView.h)

// The five mouse inputs as the input manager reports them; a wheel movement arrives as a press
// of WheelUp or WheelDown and a release at the next frame.
enum class MouseButton : int {
    Left = 0,
    Right = 1,
    Middle = 2,
    WheelUp = 3,
    WheelDown = 4,
};

// The handler types of widget events; an empty one is never called.
using ClickHandler = boost::function<void(Widget*)>;
using MouseButtonHandler = boost::function<void(Widget*, MouseButton, int, int)>;
using MouseMoveHandler = boost::function<void(Widget*, int, int)>;
// The scan code and the key flags (bit 0 caps lock, bit 1 shift, bit 7 press).
using KeyHandler = boost::function<void(Widget*, uint8_t, uint8_t)>;
using SelectItemHandler = boost::function<void(Widget*, ListItem&, bool)>;

}  // namespace gui
