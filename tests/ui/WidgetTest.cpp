/*
 * Checks how property text becomes widget state and how named handlers reach a widget. The first
 * tests call the readers for numbers, flags and rectangles directly; the later ones put a widget
 * into a form, mostly configure it from a property map, and then look at its getters, a probe's
 * journal or what the handlers recorded. The form owns its widgets and holds the handlers by name,
 * so a handler is registered before the widget that names it is configured.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/Log.h"
#include "ui/Form.h"
#include "ui/PropertyMap.h"
#include "ui/Widget.h"
#include "ui/UiTestSupport.h"

using gui::Form;
using gui::MouseButton;
using gui::PropertyMap;
using gui::Widget;
using uitest::ProbeWidget;

namespace {

// The fallback is -5, which none of the readable texts give, so a result of -5 shows that no
// number was found. Reading stops at the first character that does not fit: "12abc" gives 12,
// while "abc" has no leading digit and gives the fallback.
TEST(PropertyReaderTest, IntegersReadAsPercentIInThirtyTwoBits)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"  42", 42},
        {"+7", 7},
        {"-12", -12},
        {"0x10", 16},
        {"0XfF", 255},
        {"-0x10", -16},
        {"010", 8},  // a leading zero is octal
        {"09", 0},   // 9 is no octal digit: the number is the 0
        {"0", 0},
        {"0xffd0d0d0", int32_t(0xffd0d0d0u)},
        {"0xffffffff", -1},
        {"4294967297", 1},  // wider numbers keep their low 32 bits
        {"12abc", 12},
        {"abc", -5},
        {"", -5},
        {"-", -5},
        {" x1", -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(gui::GetPropertyInt(PropertyMap{{"K", c.text}}, "K", -5), c.expected);
    }
    EXPECT_EQ(gui::GetPropertyInt(PropertyMap{}, "K", -5), -5);
    EXPECT_EQ(gui::GetPropertyInt(PropertyMap{{"k", "1"}}, "K", -5), -5);  // keys are case-sensitive
}

TEST(PropertyReaderTest, OnlyTrueTrueAndOneAreTrue)
{
    for (const char* text : {"true", "True", "1"}) EXPECT_TRUE(gui::ParseBool(text)) << text;
    // The whole text must match: a space on either side, or a further digit as in "10", makes it
    // false.
    for (const char* text : {"TRUE", "yes", "0", "false", "", " true", "true ", "10"})
        EXPECT_FALSE(gui::ParseBool(text)) << text;
    // An absent key gives the fallback, but a key with an unknown word gives false even where the
    // fallback is true.
    EXPECT_TRUE(gui::GetPropertyBool(PropertyMap{}, "Visible", true));
    EXPECT_FALSE(gui::GetPropertyBool(PropertyMap{{"Visible", "yes"}}, "Visible", true));
}

TEST(PropertyReaderTest, RectanglesReadLeftRightTopBottom)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t left, right, top, bottom;
    };
    // The opening bracket and four numbers are required. The closing bracket is not, and spaces
    // around the numbers do not matter.
    const Case cases[] = {
        {"( 270 , 370 , 400 , 430 )", true, 270, 370, 400, 430},
        {"(10,20,30,40)", true, 10, 20, 30, 40},
        {"(  -5 ,6,  7 ,8   )", true, -5, 6, 7, 8},
        {"( 1 , 2 , 3 , 4", true, 1, 2, 3, 4},
        {"( 1 , 2 )", false, 9, 9, 9, 9},
        {"1 , 2 , 3 , 4", false, 9, 9, 9, 9},
        {"( a , 2 , 3 , 4 )", false, 9, 9, 9, 9},
        {"()", false, 9, 9, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // All four start at 9 to show that a refused text leaves them alone: "( 1 , 2 )" holds two
        // good numbers, yet left and right must still be 9 afterwards.
        int32_t l = 9, r = 9, t = 9, b = 9;
        EXPECT_EQ(gui::ParseRect(c.text, l, r, t, b), c.ok);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right);
        EXPECT_EQ(t, c.top);
        EXPECT_EQ(b, c.bottom);
    }
}

// A form holding one probe; the probe is configured with the given properties.
struct Configured {
    // The name and the active flag are set before the journal is cleared, so the journal
    // afterwards holds only what Configure caused. Passing startActive as false lets a test see
    // whether Configure touches the flag.
    explicit Configured(const PropertyMap& properties, bool startActive = true)
    {
        probe = form.AddChild(std::make_unique<ProbeWidget>(&journal));
        probe->SetName("P");
        probe->SetActive(startActive);
        journal.clear();
        probe->Configure(properties);
    }
    // Declared before the form because members are destroyed in reverse order: the form goes
    // first, with the probe it owns, while the journal the probe points to still exists.
    std::vector<std::string> journal;
    Form form;
    // Owned by the form and valid as long as the form keeps it.
    ProbeWidget* probe = nullptr;
};

TEST(WidgetConfigureTest, NoPropertiesGiveTheDefaults)
{
    Configured c(PropertyMap{});
    EXPECT_TRUE(c.probe->IsVisible());
    EXPECT_TRUE(c.probe->IsActive());
    EXPECT_TRUE(c.probe->IsTabStop());
    EXPECT_EQ(c.probe->GetText(), "");
    EXPECT_EQ(c.probe->GetColor(), 0xff000000u);
    EXPECT_EQ(c.probe->GetLeft(), 0);
    EXPECT_EQ(c.probe->GetRight(), 0);
    EXPECT_EQ(c.probe->GetTop(), 0);
    EXPECT_EQ(c.probe->GetBottom(), 0);
}

TEST(WidgetConfigureTest, PropertiesTable)
{
    struct Case {
        const char* name;
        PropertyMap properties;
        bool visible, active, tabStop;
        uint32_t color;
        const char* text;
    };
    // Each row gives the whole expected state, so a property that disturbed another one would
    // show. Text other than the three true words clears a flag, hence "no" and "TRUE". A colour
    // that is no number leaves opaque black, and "010" is read as octal and gives 8.
    const Case cases[] = {
        {"visible false", {{"Visible", "false"}}, false, true, true, 0xff000000u, ""},
        {"visible 0", {{"Visible", "0"}}, false, true, true, 0xff000000u, ""},
        {"visible TRUE", {{"Visible", "TRUE"}}, false, true, true, 0xff000000u, ""},
        {"visible True", {{"Visible", "True"}}, true, true, true, 0xff000000u, ""},
        {"inactive", {{"Active", "no"}}, true, false, true, 0xff000000u, ""},
        {"no tab stop", {{"TabStop", "0"}}, true, true, false, 0xff000000u, ""},
        {"green", {{"Font.Color", "0xff00ff00"}}, true, true, true, 0xff00ff00u, ""},
        {"a colour word", {{"Font.Color", "green"}}, true, true, true, 0xff000000u, ""},
        {"an octal colour", {{"Font.Color", "010"}}, true, true, true, 8u, ""},
        {"text", {{"Text", "Hello"}}, true, true, true, 0xff000000u, "Hello"},
        {"lower-case keys are other keys", {{"visible", "false"}, {"text", "x"}}, true, true, true, 0xff000000u, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configured w(c.properties);
        EXPECT_EQ(w.probe->IsVisible(), c.visible);
        EXPECT_EQ(w.probe->IsActive(), c.active);
        EXPECT_EQ(w.probe->IsTabStop(), c.tabStop);
        EXPECT_EQ(w.probe->GetColor(), c.color);
        EXPECT_EQ(w.probe->GetText(), c.text);
    }
}

TEST(WidgetConfigureTest, BoundsAndTheEdgesOfTheRectangle)
{
    Configured c(PropertyMap{{"Bounds", "( 10 , 20 , 30 , 40 )"}});
    EXPECT_EQ(c.probe->GetLeft(), 10);
    EXPECT_EQ(c.probe->GetRight(), 20);
    EXPECT_EQ(c.probe->GetTop(), 30);
    EXPECT_EQ(c.probe->GetBottom(), 40);
    // The right and bottom edges belong to the widget: with 10 to 20 across, x = 20 is inside and
    // x = 21 is not.
    EXPECT_TRUE(c.probe->Contains(20, 40));
    EXPECT_TRUE(c.probe->Contains(10, 30));
    EXPECT_FALSE(c.probe->Contains(21, 40));
    EXPECT_FALSE(c.probe->Contains(20, 41));
    EXPECT_FALSE(c.probe->Contains(9, 35));

    // Two numbers are not a rectangle: the old one stays.
    c.probe->Configure({{"Bounds", "( 1 , 2 )"}});
    EXPECT_EQ(c.probe->GetLeft(), 10);
    EXPECT_EQ(c.probe->GetBottom(), 40);
}

TEST(WidgetConfigureTest, StepsRunInOrderAndEndInLayout)
{
    gui::Form form;
    // The form must know "Go" before Configure looks it up, or the layout entry would come without
    // " bound".
    form.SetEventHandler("Go", [](Widget*) {});
    std::vector<std::string> journal;
    auto* probe = form.AddChild(std::make_unique<ProbeWidget>(&journal));
    probe->SetName("P");
    probe->Configure({{"Text", "T"}, {"Bounds", "(1,2,3,4)"}, {"OnClick", "Go"}, {"Active", "1"}});
    // The rectangle is set before the text, the handlers before the layout.
    const std::vector<std::string> expected = {"P: SetVisible 1", "P: SetActive 1", "P: SetText T @1,2,3,4",
                                               "P: Layout bound"};
    EXPECT_EQ(journal, expected);

    // Without "Text" the text is cleared; without "Active" the flag stays as it was.
    probe->SetActive(false);
    probe->Configure({});
    EXPECT_EQ(probe->GetText(), "");
    EXPECT_FALSE(probe->IsActive());
}

TEST(WidgetHandlerTest, EventPropertiesBindHandlersOfTheirOwnType)
{
    Form form;
    std::vector<std::string> calls;
    form.SetEventHandler("Clicked", [&](Widget* w) { calls.push_back("click " + w->GetName()); });
    form.SetEventHandler("Entered", [&](Widget*) { calls.push_back("enter"); });
    form.SetEventHandler("Left", [&](Widget*) { calls.push_back("exit"); });
    form.SetHandler("Down", gui::MouseButtonHandler([&](Widget*, MouseButton b, int x, int y) {
                        calls.push_back("down " + std::to_string(int(b)) + " " + std::to_string(x) + "," +
                                        std::to_string(y));
                    }));
    form.SetHandler("Up", gui::MouseButtonHandler([&](Widget*, MouseButton b, int, int) {
                        calls.push_back("up " + std::to_string(int(b)));
                    }));
    form.SetHandler("Moved", gui::MouseMoveHandler([&](Widget*, int x, int y) {
                        calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
                    }));
    // Bound to both key events below, so only the flags tell the two entries apart: 0x82 is
    // printed as 130 and 0x02 as 2.
    form.SetHandler("Key", gui::KeyHandler([&](Widget*, uint8_t code, uint8_t flags) {
                        calls.push_back("key " + std::to_string(code) + " " + std::to_string(flags));
                    }));

    auto* w = form.AddChild(std::make_unique<Widget>());
    w->SetName("W");
    w->Configure({{"OnClick", "Clicked"}, {"OnEnter", "Entered"}, {"OnExit", "Left"}, {"OnMouseDown", "Down"},
                  {"OnMouseUp", "Up"}, {"OnMouseMove", "Moved"}, {"OnKeyDown", "Key"}, {"OnKeyUp", "Key"}});
    w->Click();
    w->Enter();
    w->Exit();
    // The button arrives as its enum value, so Right is recorded as 1 and WheelDown as 4.
    w->MouseDown(MouseButton::Right, 3, 4);
    w->MouseUp(MouseButton::WheelDown, 0, 0);
    w->MouseMove(5, 6);
    w->KeyDown(30, 0x82);
    w->KeyUp(30, 0x02);
    const std::vector<std::string> expected = {"click W", "enter",       "exit",         "down 1 3,4",
                                               "up 4",    "move 5,6",    "key 30 130",   "key 30 2"};
    EXPECT_EQ(calls, expected);
}

TEST(WidgetHandlerTest, AHandlerOfAnotherTypeIsLoggedAndNeverCalled)
{
    std::ostringstream log;
    // The log now points at a local stream, so it is detached further down before that stream goes
    // out of scope.
    qlog::SetLogStream(&log);
    Form form;
    int clicks = 0;
    form.SetEventHandler("Clicked", [&](Widget*) { ++clicks; });
    form.SetListEventHandler("Picked", [&](Widget*, gui::ListItem&, bool) { ++clicks; });
    auto* w = form.AddChild(std::make_unique<Widget>());
    w->SetName("W");
    // Two events name a click handler where a mouse move or key handler is needed, the click names
    // a list handler, and the exit names nothing the form knows.
    w->Configure({{"OnMouseMove", "Clicked"}, {"OnKeyDown", "Clicked"}, {"OnClick", "Picked"}, {"OnExit", "Nobody"}});
    // The events are sent to show that the names stayed unbound. Both registered handlers raise
    // the same counter, so a single wrong call would make it differ from 0.
    w->MouseMove(1, 1);
    w->KeyDown(30, 0x80);
    w->Click();
    w->Exit();
    qlog::SetLogStream(nullptr);
    EXPECT_EQ(clicks, 0);
    const std::string text = log.str();
    EXPECT_NE(text.find("WARNING Handler \"Clicked\" is a click handler, not a mouse move handler; OnMouseMove of "
                        "\"W\" stays unbound\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("OnKeyDown of \"W\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Picked\" is a select item handler, not a click handler"), std::string::npos) << text;
    // A name the form does not hold is no fault of the handler's type: nothing is logged for it.
    EXPECT_EQ(text.find("Nobody"), std::string::npos) << text;
}

TEST(WidgetHandlerTest, RegisteringANameAgainReplacesItsHandler)
{
    Form form;
    std::string which;
    form.SetEventHandler("Go", [&](Widget*) { which = "old"; });
    // The second registration comes before the widget is configured, so the lookup by name finds
    // the new handler.
    form.SetEventHandler("Go", [&](Widget*) { which = "new"; });
    auto* w = form.AddChild(std::make_unique<Widget>());
    w->Configure({{"OnClick", "Go"}});
    w->Click();
    EXPECT_EQ(which, "new");
}

TEST(WidgetFocusTest, ClearingTheActiveFlagOfTheFocusedWidgetLeavesNoFocus)
{
    Form form;
    int exits = 0;
    auto* w = form.AddChild(std::make_unique<Widget>());
    w->SetOnExit([&](Widget*) { ++exits; });
    form.SetFocus(w);
    ASSERT_TRUE(w->HasFocus());
    // Losing the active flag also gives up the focus, which runs the exit handler once. The second
    // SetActive(false) meets a widget without focus, so the count stays at 1.
    w->SetActive(false);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(form.GetFocused(), nullptr);
    EXPECT_FALSE(w->IsActive());
    w->SetActive(false);
    EXPECT_EQ(exits, 1);
}

}  // namespace
