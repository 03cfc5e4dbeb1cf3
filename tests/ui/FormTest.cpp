/*
 * Checks how a Form routes mouse and key input to its children, keeps track of focus, hover and
 * capture, and loads its children from form files. FormRoutingTest fills a form with ProbeWidgets
 * that write each event they receive into a shared journal, so the tests can compare which child
 * got what and in which order. Clicks are also collected by name through the handlers that Add
 * installs. FormLoadTest writes small form files into a temporary folder and compares the
 * children, the focus, the log and standard output after Load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/Log.h"
#include "support/GfxTestWindow.h"
#include "ui/Form.h"
#include "ui/UiTestSupport.h"

using gui::Form;
using gui::MouseButton;
using gui::Widget;
using uitest::ProbeWidget;

namespace {

constexpr uint8_t kEscape = 1;
constexpr uint8_t kTab = 15;
// The journal writes key codes in decimal, so this key shows up as "KeyDown 30".
constexpr uint8_t kKeyA = 30;
constexpr uint8_t kUp = 200;
constexpr uint8_t kDown = 208;
// Flag bits that the tests combine with kPress in the second argument of KeyDown.
constexpr uint8_t kShift = 0x02;
constexpr uint8_t kPress = 0x80;

// A form with probes laid out side by side, 10 wide, 20 apart: probe i spans x 20i..20i+10.
class FormRoutingTest : public ::testing::Test {
protected:
    // The form owns the probe; the returned pointer is good as long as the form, or whoever takes
    // the child out of it, keeps it alive.
    ProbeWidget* Add(const std::string& name, bool active = true, bool tabStop = true)
    {
        auto* probe = form.AddChild(std::make_unique<ProbeWidget>(&journal));
        // Taken after the probe was added, so the first one gets 0. Probe 1 then spans x 20 to 30,
        // and a point such as (25, 5) hits it.
        const int i = int(form.GetChildCount()) - 1;
        probe->SetName(name);
        probe->SetBounds(20 * i, 20 * i + 10, 0, 10);
        probe->SetActive(active);
        probe->SetTabStop(tabStop);
        probe->SetOnClick([this](Widget* w) { clicks.push_back(w->GetName()); });
        return probe;
    }
    // Only what happened from now on.
    void Forget() { journal.clear(); }

    // Declared before the form, so it is destroyed after the form and the probes that hold its
    // address.
    std::vector<std::string> journal;
    // Forget leaves this list alone, so click expectations add up over a whole test.
    std::vector<std::string> clicks;
    Form form;
};

TEST_F(FormRoutingTest, OneClickPerPressAndReleaseOverTheSameChild)
{
    Add("A");
    Add("B");
    Forget();
    form.MouseDown(MouseButton::Left, 5, 5);
    EXPECT_EQ(form.GetCaptured(), form.GetChild(0));
    // Pressed on A at x 5 and released over B at x 25: neither of them is clicked, but the capture
    // ends all the same.
    form.MouseUp(MouseButton::Left, 25, 5);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(form.GetCaptured(), nullptr);
    // The release goes to the captured child only, not also to the one under the pointer.
    EXPECT_EQ(journal, (std::vector<std::string>{"A: MouseDown 0", "A: MouseUp 0"}));

    Forget();
    form.MouseDown(MouseButton::Left, 25, 5);
    // The point has moved a little but is still on B; a click needs the same child, not the same
    // point.
    form.MouseUp(MouseButton::Left, 26, 6);
    EXPECT_EQ(clicks, (std::vector<std::string>{"B"}));
    EXPECT_EQ(journal, (std::vector<std::string>{"B: MouseDown 0", "B: MouseUp 0", "B: Click"}));
}

TEST_F(FormRoutingTest, OtherButtonsNeverClickAndKeepTheCapture)
{
    Add("A");
    Add("B");
    form.MouseDown(MouseButton::Left, 5, 5);
    Forget();
    form.MouseDown(MouseButton::Right, 25, 5);
    form.MouseUp(MouseButton::Right, 25, 5);
    EXPECT_EQ(form.GetCaptured(), form.GetChild(0));
    // A press goes to the child under the pointer even while another one is captured, but the
    // release goes to the captured child. The left button's capture survives both.
    EXPECT_EQ(journal, (std::vector<std::string>{"B: MouseDown 1", "A: MouseUp 1"}));
    form.MouseUp(MouseButton::Left, 5, 5);
    EXPECT_EQ(clicks, (std::vector<std::string>{"A"}));

    // Without a capture a wheel release goes to the child under the pointer.
    Forget();
    form.MouseDown(MouseButton::WheelUp, 25, 5);
    form.MouseUp(MouseButton::WheelUp, 25, 5);
    EXPECT_EQ(journal, (std::vector<std::string>{"B: MouseDown 3", "B: MouseUp 3"}));
    // Still the one click from before, so the wheel release has added none.
    EXPECT_EQ(clicks, (std::vector<std::string>{"A"}));
}

TEST_F(FormRoutingTest, AReleaseOnEmptyAreaClicksTheFormItself)
{
    Add("A");
    int formClicks = 0;
    int formUps = 0;
    form.SetOnClick([&](Widget* w) {
        EXPECT_EQ(w, &form);
        ++formClicks;
    });
    form.SetOnMouseUp([&](Widget*, MouseButton, int, int) { ++formUps; });
    // No press came before this release; with nothing captured and no child at that point, the
    // form's own handlers run.
    form.MouseUp(MouseButton::Left, 100, 100);
    EXPECT_EQ(formClicks, 1);
    EXPECT_EQ(formUps, 1);

    // Pressed on a child and released outside: no click at all.
    form.MouseDown(MouseButton::Left, 5, 5);
    form.MouseUp(MouseButton::Left, 100, 100);
    EXPECT_EQ(formClicks, 1);
    // The form still sees the release, though the press on the child keeps it from counting as a
    // click.
    EXPECT_EQ(formUps, 2);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(form.GetCaptured(), nullptr);
}

TEST_F(FormRoutingTest, TheMouseFocusesWhatItHoversWhenItMay)
{
    Add("A");
    Add("Label", false);
    Add("NoTab", true, false);
    Add("B");
    form.SetFocus(form.GetChild(0));
    Forget();
    form.MouseMove(25, 5);
    form.MouseMove(45, 5);
    EXPECT_EQ(form.GetFocused(), form.GetChild(0));
    // Hovering does not depend on the flags: the probe without a tab stop is hovered while the
    // focus stays on A.
    EXPECT_EQ(form.GetHovered(), form.GetChild(2));
    form.MouseMove(65, 5);
    EXPECT_EQ(form.GetFocused(), form.GetChild(3));
    // The focus changes before the move is delivered: A exits, B enters, and then B gets its
    // MouseMove.
    EXPECT_EQ(journal, (std::vector<std::string>{"Label: MouseMove", "NoTab: MouseMove", "A: Exit", "B: Enter",
                                                 "B: MouseMove"}));
    form.MouseMove(300, 300);
    EXPECT_EQ(form.GetHovered(), nullptr);
    // Leaving the children clears the hover but not the focus, so keys still have a receiver.
    EXPECT_EQ(form.GetFocused(), form.GetChild(3));
}

TEST_F(FormRoutingTest, MovesGoToTheCapturedChildOnly)
{
    Add("A");
    Add("B");
    form.MouseDown(MouseButton::Left, 5, 5);
    Forget();
    form.MouseMove(25, 5);
    EXPECT_EQ(journal, (std::vector<std::string>{"A: MouseMove"}));
    // Nor does the held button let the pointer move the focus.
    EXPECT_EQ(form.GetFocused(), nullptr);
}

TEST_F(FormRoutingTest, EscapeClicksCancelWhateverItsFlags)
{
    Add("Ok");
    auto* cancel = Add("Cancel", false);
    // Neither inactive nor hidden keeps Escape from finding this child by its name.
    cancel->SetVisible(false);
    form.SetFocus(form.GetChild(0));
    Forget();
    form.KeyDown(kEscape, kPress);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Cancel"}));
    // The focused child gets no KeyDown, as the click takes the place of the normal key routing.
    EXPECT_EQ(journal, (std::vector<std::string>{"Cancel: Click"}));

    // Without a "Cancel" the focused child receives Escape like any key.
    Form plain;
    std::vector<std::string> keys;
    auto* ok = plain.AddChild(std::make_unique<ProbeWidget>(&keys));
    ok->SetName("Ok");
    plain.SetFocus(ok);
    // Drops what giving the focus has written, leaving just the key events to compare.
    keys.clear();
    plain.KeyDown(kEscape, kPress);
    plain.KeyUp(kEscape, 0);
    EXPECT_EQ(keys, (std::vector<std::string>{"Ok: KeyDown 1", "Ok: KeyUp 1"}));
}

TEST_F(FormRoutingTest, TabAndArrowsWalkTheActiveChildrenAndWrap)
{
    Add("A");
    Add("Label", false);
    Add("NoTab", true, false);  // the keys ignore the tab-stop flag
    Add("B");
    form.SetFocus(form.GetChild(0));
    Forget();
    std::vector<std::string> walk;
    // Notes the name of the focused child after each key, or "-" if there is none, so one list
    // describes the whole walk.
    const auto press = [&](uint8_t code, uint8_t flags) {
        form.KeyDown(code, flags | kPress);
        walk.push_back(form.GetFocused() ? form.GetFocused()->GetName() : "-");
    };
    press(kTab, 0);
    press(kTab, 0);
    press(kTab, 0);
    press(kTab, kShift);
    press(kUp, 0);
    press(kUp, 0);
    press(kDown, 0);
    // Starting at A, Tab skips the inactive Label to reach NoTab, then B, then wraps to A. Shift
    // with Tab wraps back to B, Up goes to NoTab and over Label to A, and Down returns to NoTab.
    EXPECT_EQ(walk, (std::vector<std::string>{"NoTab", "B", "A", "B", "NoTab", "A", "NoTab"}));
    // The walk neither enters nor exits, and the keys never reach the focused child.
    EXPECT_TRUE(journal.empty());

    form.KeyDown(kKeyA, kPress);
    form.KeyUp(kKeyA, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"NoTab: KeyDown 30", "NoTab: KeyUp 30"}));
}

TEST_F(FormRoutingTest, TabOverInactiveChildrenEndsWithoutFocus)
{
    form.KeyDown(kTab, kPress);  // no children: nothing
    EXPECT_EQ(form.GetFocused(), nullptr);
    Add("L1", false);
    Add("L2", false);
    Forget();
    // With no active child to stop at, the search has to give up after going round instead of
    // running on.
    form.KeyDown(kTab, kPress);
    EXPECT_EQ(form.GetFocused(), nullptr);
    form.KeyDown(kTab, kPress | kShift);
    EXPECT_EQ(form.GetFocused(), nullptr);
    form.KeyDown(kKeyA, kPress);  // no focus: the key goes nowhere
    EXPECT_TRUE(journal.empty());
}

TEST_F(FormRoutingTest, SetFocusGivesItOnlyToActiveTabStops)
{
    auto* a = Add("A");
    auto* label = Add("Label", false);
    auto* noTab = Add("NoTab", true, false);
    Forget();
    form.SetFocus(label);
    form.SetFocus(noTab);
    EXPECT_EQ(form.GetFocused(), nullptr);
    form.SetFocus(a);
    // Focusing the child that already has the focus is no change, so the journal shows a single
    // Enter.
    form.SetFocus(a);
    // Null takes the focus away, and the child that had it gets its Exit.
    form.SetFocus(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"A: Enter", "A: Exit"}));
    EXPECT_FALSE(a->HasFocus());
}

TEST_F(FormRoutingTest, RemovingAChildClearsFocusHoverAndCaptureWithoutExit)
{
    auto* a = Add("A");
    Add("B");
    form.SetFocus(a);
    form.MouseDown(MouseButton::Left, 5, 5);
    Forget();
    // Ownership comes back to the caller, which is why the pointer a can still be used below. The
    // form has to drop its three references to the child, or they would dangle once the caller
    // deletes it.
    std::unique_ptr<Widget> removed = form.RemoveChild(a);
    ASSERT_EQ(removed.get(), a);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(form.GetFocused(), nullptr);
    EXPECT_EQ(form.GetHovered(), nullptr);
    EXPECT_EQ(form.GetCaptured(), nullptr);
    EXPECT_EQ(form.GetChildCount(), 1u);
    EXPECT_TRUE(journal.empty());
    // A widget that is no longer a child gives null and changes nothing.
    EXPECT_EQ(form.RemoveChild(a), nullptr);

    // A widget moved to another form is appended there.
    Form other;
    other.AddChild(std::move(removed));
    // SetParent moves the ownership as well: the child leaves the first form and comes after the
    // one already in the other.
    ASSERT_TRUE(form.GetChild(0)->SetParent(&other));
    EXPECT_EQ(form.GetChildCount(), 0u);
    ASSERT_EQ(other.GetChildCount(), 2u);
    EXPECT_EQ(other.GetChild(1)->GetName(), "B");
    EXPECT_EQ(other.GetChild(1)->GetParent(), &other);
}

TEST_F(FormRoutingTest, DrawingGoesFromTheLastChildToTheFirstAndSkipsHiddenOnes)
{
    Add("A");
    Add("Hidden")->SetVisible(false);
    Add("C");
    Forget();
    form.Draw();
    // The first child is drawn last and so lies on top where children overlap.
    EXPECT_EQ(journal, (std::vector<std::string>{"C: Draw", "A: Draw"}));
}

TEST_F(FormRoutingTest, LookUpsOfMissingControlsReturnNull)
{
    Add("A");
    EXPECT_EQ(form.FindChild("A"), form.GetChild(0));
    // Names are compared with their case.
    EXPECT_EQ(form.FindChild("a"), nullptr);
    EXPECT_EQ(form.FindChild("Missing"), nullptr);
    EXPECT_EQ(form.FindChildAs<ProbeWidget>("A"), form.GetChild(0));
    // A child with the right name but another type gives null, just like a missing one.
    EXPECT_EQ(form.FindChildAs<Form>("A"), nullptr);
    EXPECT_EQ(form.FindChildAs<ProbeWidget>("Missing"), nullptr);
}

// Loading form files from a folder of the test's own, with the log captured.
class FormLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::RegisterProbeKinds();
        // The factory's journal is shared between tests, so what an earlier one left in it has to
        // go.
        uitest::FactoryJournal().clear();
        qlog::SetLogStream(&log);
    }
    // The log keeps a pointer to a member of this fixture, so it is detached before the fixture is
    // destroyed.
    void TearDown() override { qlog::SetLogStream(nullptr); }

    // Loads the file and returns what reached standard output.
    std::string LoadCapturingOutput(Form& form, const std::string& path, bool& result)
    {
        // Only one capture of standard output may be active at a time, so it is started and ended
        // within this call. The success flag goes out through the parameter because the captured
        // text is the return value.
        testing::internal::CaptureStdout();
        result = form.Load(path);
        return testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> Names(const Form& form) const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < form.GetChildCount(); ++i) names.push_back(form.GetChild(i)->GetName());
        return names;
    }

    testsupport::TempDir dir;
    std::ostringstream log;
};

TEST_F(FormLoadTest, UnknownKindsAreSkippedAndTheFirstChildTakesTheFocus)
{
    const std::string path = dir.Write("menu.form",
                                       "Probe First { Bounds = ( 0 , 10 , 0 , 10 ) OnEnter = Entered }\n"
                                       "Gadget Unknown { Text = \"x\" }\n"
                                       "Still Second { Text = \"caption\" }\n");
    Form form;
    int entered = 0;
    // Registered before loading, because the first child takes the focus during Load and its
    // OnEnter runs right then.
    form.SetEventHandler("Entered", [&](Widget*) { ++entered; });
    bool ok = false;
    const std::string out = LoadCapturingOutput(form, path, ok);
    EXPECT_TRUE(ok);
    // The unknown kind is passed over silently: Load succeeds and neither output nor log mentions
    // it.
    EXPECT_EQ(out, "");
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(Names(form), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(form.GetFocused(), form.GetChild(0));
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(form.GetFileName(), path);
    EXPECT_EQ(form.GetChild(1)->GetParent(), &form);

    // Loading again replaces the children.
    const std::string second = dir.Write("second.form", "Still Only {}\n");
    ASSERT_TRUE(form.Load(second));
    EXPECT_EQ(Names(form), (std::vector<std::string>{"Only"}));
    // The first child is inactive: no focus after loading.
    EXPECT_EQ(form.GetFocused(), nullptr);
}

TEST_F(FormLoadTest, AFormFileThatCannotBeOpened)
{
    Form form;
    // A child from before shows that a failed load still empties the form.
    form.AddChild(std::make_unique<Widget>());
    // The second path is a folder, which exists but must fail in the same way as a missing file.
    for (const std::string& path : {dir.File("missing.form"), dir.Path().string()}) {
        SCOPED_TRACE(path);
        log.str("");
        // Starts as the opposite of what is expected, so the value checked must have come from
        // Load.
        bool ok = true;
        const std::string out = LoadCapturingOutput(form, path, ok);
        EXPECT_FALSE(ok);
        const std::string line = "Failed to load form: \"" + path + "\"\n";
        EXPECT_EQ(out, line);
        EXPECT_EQ(log.str(), line);
        EXPECT_EQ(form.GetChildCount(), 0u);
    }
}

TEST_F(FormLoadTest, AParseErrorIsLoggedAndTheEarlierWidgetsStay)
{
    const std::string path = dir.Write("bad.form",
                                       "Probe A {}\n"
                                       "Probe B { Text = \"b\" }\n"
                                       "Probe C {\n"
                                       "    Text = Font.Color\n"
                                       "}\n");
    Form form;
    bool ok = true;
    const std::string out = LoadCapturingOutput(form, path, ok);
    EXPECT_FALSE(ok);
    // In the fourth line four blanks, "Text", a blank, '=' and a blank fill columns 1 to 11, so
    // the dotted name that cannot be a value stands at 4:12.
    const std::string line = "\"" + path + "\" - parse error 4:12: Parse error.\n";
    EXPECT_EQ(out, line);
    EXPECT_EQ(log.str(), line);
    // C is missing because a widget is made only once its definition is complete.
    EXPECT_EQ(Names(form), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(form.GetChild(1)->GetText(), "b");
}

TEST_F(FormLoadTest, AScanErrorGoesToTheLogOnly)
{
    const std::string path = dir.Write("scan.form", "Probe A {}\r\nProbe B { Text = %\r\n");
    Form form;
    bool ok = true;
    const std::string out = LoadCapturingOutput(form, path, ok);
    EXPECT_FALSE(ok);
    // Unlike a parse error, which is written to both places, this one leaves standard output
    // empty.
    EXPECT_EQ(out, "");
    EXPECT_EQ(log.str(), "\"" + path + "\" - scan error 2:18: Unexpected character '%'.\n");
    EXPECT_EQ(Names(form), (std::vector<std::string>{"A"}));
}

}  // namespace
