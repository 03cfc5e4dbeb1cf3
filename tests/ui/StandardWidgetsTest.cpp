// The standard widgets without a display: typing into edit fields, buttons pressed from the
// keyboard, list view layout, selection and sorting, the scroll bar's thumb and dragging, the
// scroll box's stepping, and the message window's capacity, expiry, fading and layout. Input
// goes through a form the way the desktop hands it over.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Log.h"
#include "input/InputManager.h"
#include "platform/input/ScriptedInput.h"
#include "support/GfxTestWindow.h"
#include "ui/Button.h"
#include "ui/ClipRect.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/ListView.h"
#include "ui/MessageWindow.h"
#include "ui/ScrollBar.h"
#include "ui/ScrollBox.h"
#include "ui/WidgetFactory.h"

using namespace gui;
namespace fs = std::filesystem;

namespace {

// Type() sets this bit in the flags of the key-down and leaves it out of the key-up, so the form
// sees both halves of a stroke.
constexpr uint8_t kPress = 0x80;
// Scan codes name a key's position on a PC keyboard, not a character. The InputManager turns them
// into characters, so a test that expects typed text calls Input() first.
constexpr uint8_t kScanA = 30;
constexpr uint8_t kScanD = 32;
constexpr uint8_t kScan5 = 6;
constexpr uint8_t kScanSpace = 57;
constexpr uint8_t kScanReturn = 28;
constexpr uint8_t kScanBackspace = 14;

// A form filled definition by definition as a form file would, with named handlers that count
// their calls. The input manager (for the characters of keys) runs on scripted input in a
// working directory of its own, since it keeps its bindings file there.
class StandardWidgetTest : public ::testing::Test {
protected:
    // The handlers go in before any widget is added, because a widget can raise its events while
    // its properties load: an Edit with a Text reports a change at once.
    void SetUp() override
    {
        WidgetFactory::RegisterAll();
        // The working directory belongs to the whole process, so the old one is kept for TearDown
        // to put back.
        m_oldDir = fs::current_path();
        fs::create_directories(m_dir.Path() / "data" / "config");
        fs::current_path(m_dir.Path());
        qlog::SetLogStream(&m_log);
        form.SetEventHandler("Change", [this](Widget* w) { changes.push_back(w->GetText()); });
        form.SetEventHandler("Click", [this](Widget* w) { clicks.push_back(w); });
        // A selection is recorded by its row's text. A call with selected false would fail the
        // test, so these tests also show that no deselection is reported.
        form.SetListEventHandler("Select", [this](Widget*, ListItem& row, bool selected) {
            selections.push_back(row.GetText());
            EXPECT_TRUE(selected);
        });
        form.SetHandler<KeyHandler>("Key", KeyHandler([this](Widget*, uint8_t code, uint8_t) { keys.push_back(code); }));
    }
    // The order matters: the widgets go while the form's handlers and the vectors they fill are
    // still alive, then the input manager while its working directory is still current.
    void TearDown() override
    {
        form.DeleteChildren();
        m_input.reset();
        // The log holds a pointer to m_log, which dies with the fixture, so it must be detached
        // here.
        qlog::SetLogStream(nullptr);
        // This has to come before m_dir is destroyed, since Windows does not remove a directory
        // that is some process's current one.
        fs::current_path(m_oldDir);
    }

    // Built on the first call, after SetUp has changed the working directory, and the same manager
    // is returned from then on. Tests that need no characters never pay for it. The check is an
    // EXPECT because ASSERT macros work only in functions returning void.
    InputManager& Input()
    {
        if (!m_input) {
            m_input = std::make_unique<InputManager>();
            EXPECT_TRUE(m_input->Init());
        }
        return *m_input;
    }

    // Adds the widget through the form, as a definition in a form file would, then finds it again
    // by name as a W. The form owns the widget. A failed lookup is reported here but null is still
    // returned, so the caller asserts on the result before using it.
    template <typename W>
    W* Add(const std::string& kind, const std::string& name, const PropertyMap& properties)
    {
        form.AddWidget(kind, name, properties);
        W* widget = form.FindChildAs<W>(name);
        EXPECT_NE(widget, nullptr) << kind << " " << name;
        return widget;
    }

    // A primary-button press and release at one point, with the move before it.
    void ClickAt(int x, int y)
    {
        // The move comes first so that the form already knows what is under the pointer when the
        // button goes down, as with a real mouse.
        form.MouseMove(x, y);
        form.MouseDown(MouseButton::Left, x, y);
        form.MouseUp(MouseButton::Left, x, y);
    }
    // One whole stroke, down and up, sent to the form and not to a widget: it reaches whatever has
    // the focus. The modifier flags are passed with both halves.
    void Type(uint8_t scanCode, uint8_t flags = 0)
    {
        form.KeyDown(scanCode, uint8_t(flags | kPress));
        form.KeyUp(scanCode, flags);
    }

    // Everything logged since SetUp, not just the last message, so tests search it for a part of
    // the text.
    std::string LogText() const { return m_log.str(); }

    // Declared before the vectors and so destroyed after them. Its handlers write into those
    // vectors, which is why TearDown deletes the children instead of leaving them to the form's
    // destructor.
    Form form;
    std::vector<std::string> changes;
    // Pointers to widgets the form owns. They are counted and not followed, so they may outlive
    // the widgets.
    std::vector<Widget*> clicks;
    std::vector<std::string> selections;
    std::vector<uint8_t> keys;

private:
    testsupport::TempDir m_dir;
    fs::path m_oldDir;
    std::ostringstream m_log;
    // Declared before m_input so that it exists when the manager starts and is destroyed after it.
    platform::input::ScriptedInput m_script;
    std::unique_ptr<InputManager> m_input;
};

// ---- Edit fields ---------------------------------------------------------------------------

TEST(MatchesMaskTest, ListsRangesAndNegation)
{
    // Each character of the accepted and refused texts is tried alone against the mask, so a
    // failure names the one character that went wrong.
    struct Case {
        const char* mask;
        const char* accepted;
        const char* refused;
    };
    // The refused texts hold near misses. Slash and colon stand directly before 0 and after 9 in
    // ASCII, so a range that is off by one at either end fails on them. In a-c-e the hyphens only
    // build ranges, and so the hyphen itself is refused.
    for (const Case& c : {
             Case{"", "a Z0~", ""},
             Case{"0-9", "0459", "a /:"},
             Case{"0-9.", "07.", "a,-"},
             Case{"^ ", "aZ0.~", " "},
             Case{"^0-9", "a .", "05"},
             // A range's end starts the next item: a-c then c-e.
             Case{"a-c-e", "abcde", "f-"},
             // A hyphen with nothing after it is the hyphen itself.
             Case{"a-", "a-", "b"},
             Case{"-", "-", "a"},
         }) {
        for (const char* p = c.accepted; *p; ++p) EXPECT_TRUE(MatchesMask(*p, c.mask)) << c.mask << " " << *p;
        for (const char* p = c.refused; *p; ++p) EXPECT_FALSE(MatchesMask(*p, c.mask)) << c.mask << " " << *p;
    }
}

TEST_F(StandardWidgetTest, EditLimitStopsTypingButNotBackspace)
{
    Input();
    Edit* edit = Add<Edit>("Edit", "Name", {{"Limit", "3"}, {"Text", "abc"}, {"OnChange", "Change"}, {"OnKeyDown", "Key"}});
    ASSERT_TRUE(edit);
    // The text is set through the field while the form loads, which is one change.
    EXPECT_EQ(changes, std::vector<std::string>{"abc"});
    // The field got the focus just by being the first active widget added. Without it the strokes
    // from Type() would go nowhere.
    ASSERT_EQ(form.GetFocused(), edit);

    // The limit is tested before the key is reported, unlike the mask, which refuses a character
    // only after OnKeyDown has run.
    Type(kScanD);
    EXPECT_EQ(edit->GetText(), "abc");
    EXPECT_TRUE(keys.empty()) << "a full field drops the key before its OnKeyDown";
    EXPECT_EQ(changes.size(), 1u);

    Type(kScanBackspace);
    EXPECT_EQ(edit->GetText(), "ab");
    EXPECT_EQ(changes, (std::vector<std::string>{"abc", "ab"}));
    EXPECT_EQ(keys, std::vector<uint8_t>{kScanBackspace});

    // The backspace left two of three places filled, so one more character fits, and the shift
    // flag makes it a capital.
    Type(kScanD, kKeyFlagShift);
    EXPECT_EQ(edit->GetText(), "abD");
}

TEST_F(StandardWidgetTest, EditMaskRefusesCharactersButStillReportsTheKey)
{
    Input();
    Edit* edit = Add<Edit>("Edit", "Port", {{"Mask", "0-9"}, {"OnChange", "Change"}, {"OnKeyDown", "Key"}});
    ASSERT_TRUE(edit);
    // Drops anything reported while loading, so that the counts below belong to the typing alone.
    changes.clear();
    // The letter is outside 0-9. OnKeyDown hears of the key, but the text stays as it was and so
    // no change is raised.
    Type(kScanA);
    EXPECT_EQ(edit->GetText(), "");
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(keys, std::vector<uint8_t>{kScanA});
    Type(kScan5);
    EXPECT_EQ(edit->GetText(), "5");
    EXPECT_EQ(changes, std::vector<std::string>{"5"});
}

TEST_F(StandardWidgetTest, EditSetTextKeepsTheLimitAndEmptyBackspaceChangesNothing)
{
    Input();
    Edit* edit = Add<Edit>("Edit", "Short", {{"Limit", "4"}, {"OnChange", "Change"}});
    ASSERT_TRUE(edit);
    changes.clear();
    // SetText cuts a long text to the limit and does not refuse it: ten characters become the
    // first four, reported as one change.
    edit->SetText("0123456789");
    EXPECT_EQ(edit->GetText(), "0123");
    EXPECT_EQ(changes.size(), 1u);

    edit->Clear();
    EXPECT_EQ(edit->GetText(), "");
    EXPECT_EQ(changes.size(), 1u) << "Clear raises no change";
    // There is nothing to remove, and a change is raised only when the text really changes, so the
    // count stays at 1.
    Type(kScanBackspace);
    EXPECT_EQ(changes.size(), 1u);

    // A limit of 0 forbids typing; no limit (-1, the default) takes a long text whole.
    Edit* closed = Add<Edit>("Edit", "Closed", {{"Limit", "0"}, {"Text", "xyz"}});
    EXPECT_EQ(closed->GetText(), "");
    Edit* open = Add<Edit>("Edit", "Open", {{"Text", std::string(300, 'w')}});
    EXPECT_EQ(open->GetText().size(), 300u);
    EXPECT_EQ(open->GetLimit(), -1);
    EXPECT_EQ(open->GetBackgroundColor(), 0xffd0d0d0u);
    EXPECT_TRUE(open->GetDrawBackground());
}

TEST_F(StandardWidgetTest, EditPropertiesAreRead)
{
    Edit* edit = Add<Edit>("Edit", "E", {{"Color", "0x80102030"}, {"DrawBackground", "0"}, {"Limit", "010"}});
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->GetBackgroundColor(), 0x80102030u);
    EXPECT_FALSE(edit->GetDrawBackground());
    // A form file that wants a limit of ten must therefore write 10: with the zero in front it
    // reads as 1 x 8 + 0.
    EXPECT_EQ(edit->GetLimit(), 8) << "a leading 0 is octal";
}

TEST(EditCaretTest, OneRhythmOfFourHundredMillisecondsForEveryField)
{
    // The caret's phase is static, shared by all fields and left over from earlier tests, so it is
    // set to a known start. Times are in milliseconds.
    Edit::ResetCaret(1000.0);
    EXPECT_TRUE(Edit::CaretVisible());
    Edit::AdvanceCaret(1400.0);
    EXPECT_TRUE(Edit::CaretVisible()) << "a phase is more than 400 ms";
    Edit::AdvanceCaret(1401.0);
    EXPECT_FALSE(Edit::CaretVisible());
    // The second phase began at the flip, at 1401, and not at 1400. At 1801 exactly 400 ms have
    // passed, which is not yet enough; one more flips it.
    Edit::AdvanceCaret(1801.0);
    EXPECT_FALSE(Edit::CaretVisible());
    Edit::AdvanceCaret(1802.0);
    EXPECT_TRUE(Edit::CaretVisible());
    // 498 ms after the flip at 1802, so the caret goes dark. That makes the effect of Enter()
    // below visible.
    Edit::AdvanceCaret(2300.0);
    // Focusing a field shows the caret at once, for every field.
    Edit a;
    EXPECT_FALSE(Edit::CaretVisible());
    a.Enter();
    EXPECT_TRUE(Edit::CaretVisible());
}

// ---- Buttons, images, labels ------------------------------------------------------------------

TEST_F(StandardWidgetTest, ButtonClicksOnReturnAndSpaceOnly)
{
    Button* button = Add<Button>("Button", "Okay", {{"OnClick", "Click"}, {"OnKeyDown", "Key"}});
    ASSERT_TRUE(button);
    ASSERT_EQ(form.GetFocused(), button);
    // Type() sends a press and a release, so a count of one shows that only one half of the stroke
    // clicks.
    Type(kScanReturn);
    EXPECT_EQ(clicks.size(), 1u);
    Type(kScanA);
    EXPECT_EQ(clicks.size(), 1u);
    Type(kScanSpace);
    EXPECT_EQ(clicks.size(), 2u);
    EXPECT_TRUE(keys.empty()) << "a button's OnKeyDown is never called";
}

TEST_F(StandardWidgetTest, ImagesAndLabelsTakeNoFocusAndImagesKeepNoText)
{
    Image* image = Add<Image>("Image", "Logo", {{"Text", "crate.png"}, {"Bounds", "(0,10,0,10)"}});
    // Bounds are read as left, right, top, bottom. This label covers x from 20 to 40 and y from 0
    // to 10, so the pointer at (25, 5) below is over it.
    Label* label = Add<Label>("Label", "Title", {{"Text", "Hello"}, {"Bounds", "(20,40,0,10)"}});
    ASSERT_TRUE(image && label);
    EXPECT_FALSE(image->IsActive());
    EXPECT_FALSE(label->IsActive());
    EXPECT_EQ(image->GetText(), "");
    EXPECT_EQ(label->GetText(), "Hello");
    EXPECT_EQ(form.GetFocused(), nullptr);
    form.MouseMove(25, 5);
    EXPECT_EQ(form.GetFocused(), nullptr) << "hovering a label does not focus it";
    // Labels are inactive by default only; the Active property in the form file overrides it.
    Label* active = Add<Label>("Label", "Pick", {{"Active", "true"}});
    EXPECT_TRUE(active->IsActive());
}

// ---- List view -------------------------------------------------------------------------------

PropertyMap ThreeColumns(const std::string& bounds)
{
    // The widths add up to 310, with column edges at 100, 250 and 310 from the list's left side,
    // and the tests below aim their clicks by these. AutoSize makes that sum the list's width
    // whatever right edge the bounds give. The last column's minimum is above its maximum on
    // purpose.
    return {{"Bounds", bounds},
            {"ColumnCount", "3"},
            {"Column[0].Caption", "Level"},
            {"Column[0].Width", "100"},
            {"Column[1].Caption", "Laps"},
            {"Column[1].Width", "150"},
            {"Column[2].Caption", "Record"},
            {"Column[2].Width", "60"},
            {"Column[2].MinWidth", "500"},
            {"Column[2].MaxWidth", "90"},
            {"AutoSize", "true"},
            {"OnSelectItem", "Select"},
            {"OnClick", "Click"}};
}

TEST_F(StandardWidgetTest, ListViewAutoSizesToItsColumnsWithItsBarJustRightOfIt)
{
    ListView* list = Add<ListView>("ListView", "Levels", ThreeColumns("(20, 30, 40, 140)"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetLeft(), 20);
    // 20 + 100 + 150 + 60. The right edge of 30 in the bounds is replaced.
    EXPECT_EQ(list->GetRight(), 330);
    ASSERT_EQ(list->Columns().size(), 3u);
    EXPECT_EQ(list->Columns()[2].minWidth, 90) << "the minimum is kept below the maximum";
    EXPECT_EQ(list->Columns()[2].width, 60) << "the width is not clamped";
    // This column names no maximum, so the default is what shows here.
    EXPECT_EQ(list->Columns()[0].maxWidth, 128);

    ScrollBar* bar = list->GetScrollBar();
    ASSERT_TRUE(bar);
    // Adding one list puts two children on the form, so the number of children is not the number
    // of definitions added.
    ASSERT_EQ(form.GetChildCount(), 2u);
    EXPECT_EQ(form.GetChild(0), list);
    EXPECT_EQ(form.GetChild(1), bar) << "the bar is the list's sibling, after it";
    EXPECT_EQ(bar->GetParent(), &form);
    EXPECT_EQ(bar->GetLeft(), 330);
    EXPECT_EQ(bar->GetRight(), 346);
    // The bar takes the list's top and bottom and is 16 wide. Its keys are 16 high: the upper one
    // covers 40 to 56, the lower one 124 to 140.
    EXPECT_EQ(bar->GetTop(), 40);
    EXPECT_EQ(bar->GetBottom(), 140);
    // Its step keys sit at its ends.
    EXPECT_EQ(bar->GetUpButton()->GetBottom(), 56);
    EXPECT_EQ(bar->GetDownButton()->GetTop(), 124);
}

TEST_F(StandardWidgetTest, ListViewScrollRangeCountsTheRowsThatDoNotFit)
{
    ListView* list = Add<ListView>("ListView", "L", ThreeColumns("(0, 0, 0, 100)"));
    ASSERT_TRUE(list);
    // No font is loaded in these tests, so the row height has to be given for the layout to have
    // any rows to count.
    list->SetRowHeight(16.0f);
    for (int i = 0; i < 20; ++i) list->AddItem().SetText("row " + std::to_string(i));
    EXPECT_EQ(list->GetScrollBar()->GetMin(), 0);
    // Six rows of 16 count as fitting into the height of 100, which leaves 20 - 6 = 14 positions
    // to scroll.
    EXPECT_EQ(list->GetScrollBar()->GetMax(), 14);
    list->Clear();
    // One row against room for six would give a negative maximum; the range is held at 0 instead.
    list->AddItem();
    EXPECT_EQ(list->GetScrollBar()->GetMax(), 0) << "fewer rows than room: no scrolling";
}

TEST_F(StandardWidgetTest, ListViewPressSelectsTheRowUnderThePointer)
{
    ListView* list = Add<ListView>("ListView", "L", ThreeColumns("(0, 0, 0, 100)"));
    ASSERT_TRUE(list);
    list->SetRowHeight(16.0f);
    for (int i = 0; i < 20; ++i) list->AddItem().SetText("row " + std::to_string(i));
    // Row 3 becomes the first visible one. The header takes the first 16 pixels, so row 3 is drawn
    // from 16 to 32 and row 4 below it.
    list->GetScrollBar()->SetPosition(3);

    // The second visible row: y from 32 to 48 below the top.
    form.MouseDown(MouseButton::Left, 50, 40);
    form.MouseUp(MouseButton::Left, 50, 40);
    // (40 - 16) / 16 gives 1, and 1 added to the scroll position 3 is row 4.
    EXPECT_EQ(list->GetSelectedIndex(), 4);
    form.MouseDown(MouseButton::Left, 50, 40);
    form.MouseUp(MouseButton::Left, 50, 40);
    // Pressing the row that is already selected reports the selection again, so a handler must
    // cope with repeats.
    EXPECT_EQ(selections, (std::vector<std::string>{"row 4", "row 4"}));
    EXPECT_EQ(clicks.size(), 2u) << "a click below the header reaches OnClick";

    // The header selects nothing, and other buttons select nothing either.
    form.MouseDown(MouseButton::Left, 50, 10);
    // With the left button this point would select row 6: (70 - 16) / 16 is 3 whole rows below
    // position 3. Only the button makes the difference.
    form.MouseDown(MouseButton::Right, 50, 70);
    EXPECT_EQ(selections.size(), 2u);
    EXPECT_EQ(list->GetSelectedIndex(), 4);
}

TEST_F(StandardWidgetTest, ListViewSelectionIsNullWithoutOneAndAfterClear)
{
    ListView* list = Add<ListView>("ListView", "L", ThreeColumns("(0, 0, 0, 100)"));
    ASSERT_TRUE(list);
    // The reference is to the item the list itself holds, as the address check below shows, so it
    // must not be used once Clear() has run.
    ListItem& row = list->AddItem();
    row.AddCell("a");
    row.AddCell("b");
    EXPECT_EQ(list->GetSelectedItem(), nullptr);
    list->SelectItem(0);
    EXPECT_EQ(list->GetSelectedItem(), &row);
    list->SelectItem(5);
    list->SelectItem(-1);
    EXPECT_EQ(list->GetSelectedIndex(), 0) << "an index out of range is ignored";
    EXPECT_EQ(list->GetItem(1), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);

    EXPECT_EQ(row.GetCell(5), "");
    // SetCell changes only cells that AddCell has made. It does not grow the row, and the count
    // stays at 2.
    row.SetCell(5, "x");
    EXPECT_EQ(row.GetCellCount(), 2u);
    row.SetCell(1, "c");
    EXPECT_EQ(row.GetCell(1), "c");

    list->Clear();
    EXPECT_EQ(list->GetSelectedItem(), nullptr);
    // Index 0 was selected before Clear(). Had the list kept that index, the new row 0 would now
    // appear selected without anyone choosing it.
    list->AddItem();
    EXPECT_EQ(list->GetSelectedItem(), nullptr);
}

TEST_F(StandardWidgetTest, ListViewHeaderClicksSortByTheirColumn)
{
    ListView* list = Add<ListView>("ListView", "L", ThreeColumns("(0, 0, 0, 200)"));
    ASSERT_TRUE(list);
    list->SetRowHeight(16.0f);
    struct Row {
        const char* text;
        const char* laps;
        const char* record;
    };
    for (const Row& r : {Row{"b", "3", "beta"}, Row{"A", "10", "Alpha"}, Row{"c", "2", "alp"}}) {
        ListItem& item = list->AddItem();
        // An item's own text is column 0, so the first added cell belongs to column 1 and the
        // second to column 2.
        item.SetText(r.text);
        item.AddCell(r.laps);
        item.AddCell(r.record);
    }
    // The row texts are single letters, so the order reads as a word: "Acb" means A, then c, then
    // b.
    auto order = [&] {
        std::string s;
        for (int i = 0; i < list->GetItemCount(); ++i) s += list->GetItem(i)->GetText();
        return s;
    };
    // Row b stands at position 0 now. After the sorting below row A stands there and position 0 is
    // still the selected one: the selection does not travel with its row.
    list->SelectItem(0);
    selections.clear();

    // Laps: 100 < x < 250 on the header.
    ClickAt(120, 5);
    EXPECT_EQ(list->GetSortColumn(), 1);
    EXPECT_EQ(order(), "Acb") << "\"10\" < \"2\" < \"3\": keys are texts";
    EXPECT_EQ(list->CaptionText(1), "Laps [^]");
    EXPECT_EQ(list->CaptionText(0), "Level");
    // A second click on the same header turns the direction round, while a click on another header
    // starts ascending again.
    ClickAt(120, 5);
    EXPECT_EQ(order(), "bcA");
    EXPECT_EQ(list->CaptionText(1), "Laps [v]");
    ClickAt(300, 5);
    EXPECT_EQ(list->GetSortColumn(), 2);
    EXPECT_FALSE(list->IsSortDescending());
    EXPECT_EQ(order(), "cAb") << "a prefix comes first, case aside";
    ClickAt(10, 5);
    EXPECT_EQ(order(), "Abc") << "case-insensitive: A, b, c";

    // On a column boundary or past the last column nothing happens.
    ClickAt(100, 5);
    EXPECT_EQ(list->ColumnAt(250), -1);
    EXPECT_EQ(list->ColumnAt(310), -1);
    EXPECT_EQ(list->ColumnAt(309), 2);
    // The click at 100 lies between columns 0 and 1. Had column 0 taken it, the order would now be
    // descending; had column 1 taken it, the sort column would be 1.
    EXPECT_EQ(list->GetSortColumn(), 0);
    EXPECT_FALSE(list->IsSortDescending());
    // Sorting keeps the selected position and raises no selection; header clicks raise no click.
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    EXPECT_TRUE(selections.empty());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(StandardWidgetTest, ListViewWithoutARowHeightSelectsNothingAndScrollsEverything)
{
    // No font: the rows have no height. Nothing divides by it.
    ListView* list = Add<ListView>("ListView", "L", ThreeColumns("(0, 0, 0, 100)"));
    ASSERT_TRUE(list);
    list->SetRowHeight(0.0f);
    for (int i = 0; i < 3; ++i) list->AddItem();
    // No row can be counted as fitting when rows have no height, so all three remain to be
    // scrolled.
    EXPECT_EQ(list->GetScrollBar()->GetMax(), 3);
    form.MouseDown(MouseButton::Left, 50, 50);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    // The click at the top edge and the drawing have no result to check. They need only return.
    ClickAt(50, 0);
    list->Draw();
}

TEST_F(StandardWidgetTest, ListViewHiddenBarStillScrollsFromItsStrip)
{
    PropertyMap props = ThreeColumns("(0, 0, 0, 200)");
    props["ScrollBar"] = "false";
    ListView* list = Add<ListView>("ListView", "L", props);
    ASSERT_TRUE(list);
    list->SetRowHeight(16.0f);
    for (int i = 0; i < 30; ++i) list->AddItem();
    ScrollBar* bar = list->GetScrollBar();
    EXPECT_FALSE(bar->IsVisible());
    // The list is 310 wide and the bar's strip runs from 310 to 326, so x 318 is the middle of it.
    // Hiding the bar stops its drawing, not its input.
    form.MouseDown(MouseButton::Left, 318, 100);
    form.MouseMove(318, 40);
    form.MouseUp(MouseButton::Left, 318, 40);
    EXPECT_GT(bar->GetPosition(), 0);
}

TEST_F(StandardWidgetTest, ListViewRefusesAnAbsurdColumnCount)
{
    ListView* list = Add<ListView>("ListView", "Huge", {{"ColumnCount", "0x7fffffff"}});
    ASSERT_TRUE(list);
    // The refused count leaves the list with its single default column. Zero, tried next, is a
    // valid count and empties the list of columns.
    EXPECT_EQ(list->Columns().size(), 1u);
    EXPECT_NE(LogText().find("\"Huge\": a column count of 2147483647 is refused"), std::string::npos) << LogText();
    ListView* none = Add<ListView>("ListView", "None", {{"ColumnCount", "0"}});
    EXPECT_TRUE(none->Columns().empty());
}

// ---- Scroll bar ------------------------------------------------------------------------------

TEST(ScrollBarThumbTest, StepsOfFourWhileTheRangeFitsThenProportional)
{
    // The thumb for one bar height, range and position. The keys take 16 pixels at each end, so a
    // height of 200 leaves a track of 168.
    struct Case {
        int32_t height, min, max, position;
        // While four pixels a unit fit, the offset is 16 + 4 x (position - min). Beyond that the
        // thumb shrinks to 8 and travels the remaining 160 pixels in proportion: position 50 of
        // 100 gives 16 + 160 x 50 / 100 = 96. The full 32-bit range needs wider arithmetic, since
        // max - min does not fit in an int32_t.
        int32_t offset, size;
    };
    for (const Case& c : {
             // 200 - 32 - 40: four units a step.
             Case{200, 0, 10, 0, 16, 128},
             Case{200, 0, 10, 10, 56, 128},
             Case{200, 0, 0, 0, 16, 168},
             // The range no longer fits: a thumb of the minimum size over the whole track.
             Case{200, 0, 100, 0, 16, 8},
             Case{200, 0, 100, 50, 96, 8},
             Case{200, 0, 100, 100, 176, 8},
             // A minimum above 0 starts the thumb at the top.
             Case{200, 5, 15, 5, 16, 128},
             Case{200, 5, 15, 15, 56, 128},
             // The whole 32-bit scale does not overflow.
             Case{200, INT32_MIN, INT32_MAX, INT32_MAX, 176, 8},
             Case{200, INT32_MIN, INT32_MAX, 0, 96, 8},
             // Too short for a track between the keys: no thumb.
             Case{32, 0, 10, 5, 16, 0},
             Case{10, 0, 10, 5, 16, 0},
         }) {
        const ScrollBar::Thumb t = ScrollBar::ComputeThumb(c.height, c.min, c.max, c.position);
        EXPECT_EQ(t.offset, c.offset) << c.height << " " << c.min << ".." << c.max << " @" << c.position;
        EXPECT_EQ(t.size, c.size) << c.height << " " << c.min << ".." << c.max << " @" << c.position;
        // The thumb never reaches into the lower key. For a bar of height 10 the expression height
        // - 16 is negative, so the bound falls back to 16, where the empty thumb is placed.
        EXPECT_LE(t.offset + t.size, std::max(c.height - 16, 16));
    }
}

TEST_F(StandardWidgetTest, ScrollBarRangeClampsAndReportsEveryPosition)
{
    int changed = 0;
    form.SetEventHandler("Scrolled", [&](Widget*) { ++changed; });
    ScrollBar* bar = Add<ScrollBar>("ScrollBar", "Bar",
                                    {{"Bounds", "(100, 116, 0, 200)"}, {"Max", "10"}, {"Position", "4"}, {"OnChange", "Scrolled"}});
    ASSERT_TRUE(bar);
    EXPECT_EQ(changed, 2) << "SetRange and SetPosition while loading";
    EXPECT_EQ(bar->GetPosition(), 4);
    // A maximum below the minimum is raised to it, and the position is pulled from 4 into the new
    // range. Both happen in one call and are reported once.
    bar->SetRange(0, -5);
    EXPECT_EQ(bar->GetMin(), 0);
    EXPECT_EQ(bar->GetMax(), 0);
    EXPECT_EQ(bar->GetPosition(), 0);
    EXPECT_EQ(changed, 3);

    ScrollBar* plain = Add<ScrollBar>("ScrollBar", "Plain", {});
    EXPECT_EQ(plain->GetMax(), 1) << "a form-file bar defaults to 0..1";
}

TEST_F(StandardWidgetTest, ScrollBarDownKeyStepsToTheMaximumAndStaysThere)
{
    int changed = 0;
    form.SetEventHandler("Scrolled", [&](Widget*) { ++changed; });
    ScrollBar* bar = Add<ScrollBar>("ScrollBar", "Bar",
                                    {{"Bounds", "(100, 116, 0, 200)"}, {"Max", "2"}, {"OnChange", "Scrolled"}});
    ASSERT_TRUE(bar);
    changed = 0;
    // The lower key covers y from 184 to 200. Three clicks against a maximum of 2 show the
    // position stopping there.
    for (int i = 0; i < 3; ++i) ClickAt(108, 190);
    EXPECT_EQ(bar->GetPosition(), 2);
    EXPECT_EQ(changed, 3) << "the click at the maximum still reports";
    ClickAt(108, 5);
    EXPECT_EQ(bar->GetPosition(), 1);
    // A press on a key and a release elsewhere steps nothing.
    form.MouseDown(MouseButton::Left, 108, 5);
    // The release lies on the track, away from the key. A step needs both halves of the click on
    // the key, and the press must not have begun a drag.
    form.MouseUp(MouseButton::Left, 108, 100);
    EXPECT_EQ(bar->GetPosition(), 1);
    EXPECT_FALSE(bar->IsDragging());
}

TEST_F(StandardWidgetTest, ScrollBarDragMovesTheThumbUnderThePointer)
{
    ScrollBar* bar = Add<ScrollBar>("ScrollBar", "Bar", {{"Bounds", "(100, 116, 0, 200)"}, {"Max", "10"}});
    ASSERT_TRUE(bar);
    // A press sets the thumb's top to the pointer at once, even inside the thumb, which covers 16
    // to 144 here: (56 - 16) / 4 = 10. The grip point within the thumb is not remembered.
    form.MouseDown(MouseButton::Left, 108, 56);
    EXPECT_TRUE(bar->IsDragging());
    EXPECT_EQ(bar->GetPosition(), 10);
    form.MouseMove(108, 30);
    EXPECT_EQ(bar->GetPosition(), 3) << "(30 - 16) / 4";
    // Above the track the result would be negative, so it is held at the minimum.
    form.MouseMove(108, 5);
    EXPECT_EQ(bar->GetPosition(), 0);
    form.MouseMove(300, 400);
    EXPECT_EQ(bar->GetPosition(), 10) << "the captured bar follows the pointer off its strip";
    form.MouseUp(MouseButton::Left, 300, 400);
    EXPECT_FALSE(bar->IsDragging());
    // After the release the pointer is back over the strip, but with no button held it moves
    // nothing.
    form.MouseMove(108, 30);
    EXPECT_EQ(bar->GetPosition(), 10);

    // A long range spreads over the track: the bottom of the track is the maximum.
    bar->SetRange(0, 1000);
    // The thumb is at its smallest size of 8 here, so 160 pixels stand for 1000 units: (176 - 16)
    // x 1000 / 160 = 1000, and 96 gives 500. This is the inverse of ComputeThumb.
    form.MouseDown(MouseButton::Left, 108, 176);
    EXPECT_EQ(bar->GetPosition(), 1000);
    form.MouseMove(108, 96);
    EXPECT_EQ(bar->GetPosition(), 500);
    form.MouseUp(MouseButton::Left, 108, 96);
}

// ---- Scroll box ------------------------------------------------------------------------------

TEST_F(StandardWidgetTest, ScrollBoxStepsAndWrapsByTheHalfClicked)
{
    ScrollBox* box = Add<ScrollBox>("ScrollBox", "Detail", {{"Bounds", "(100, 200, 0, 20)"}, {"OnChange", "Change"}, {"OnClick", "Click"}});
    ASSERT_TRUE(box);
    for (const char* t : {"Low", "Medium", "High"}) box->AddItem({t, 0});
    box->SetIndex(2);
    changes.clear();
    // The box spans x 100 to 200 and its middle is 150. A click to the right steps forward, here
    // from the last entry round to the first; one to the left steps back and wraps the other way.
    ClickAt(160, 10);
    EXPECT_EQ(box->GetCurrentItem()->text, "Low");
    ClickAt(120, 10);
    EXPECT_EQ(box->GetCurrentItem()->text, "High");
    ClickAt(150, 10);
    EXPECT_EQ(box->GetCurrentItem()->text, "Medium") << "the middle point is the left half";
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(clicks.size(), 3u);
    EXPECT_EQ(box->GetHoveredSide(), ScrollBox::kLeft);
    // The side under the pointer was still remembered after the last click. Losing the focus has
    // to clear it, even though the pointer has not moved.
    form.SetFocus(nullptr);
    EXPECT_EQ(box->GetHoveredSide(), ScrollBox::kNone);
}

TEST_F(StandardWidgetTest, ScrollBoxSetIndexLandsOnTheLastEntryWhenOutOfRange)
{
    ScrollBox* box = Add<ScrollBox>("ScrollBox", "Box", {{"OnChange", "Change"}});
    ASSERT_TRUE(box);
    box->SetIndex(7);
    EXPECT_EQ(box->GetIndex(), 0) << "an empty box stays at 0";
    EXPECT_EQ(box->GetCurrentItem(), nullptr);
    // Stepping an empty box must not wrap through a count of zero, so the index stays where it is.
    box->Click();
    EXPECT_EQ(box->GetIndex(), 0);

    // The upper end is left out: 1 to 4 makes the entries 1, 2 and 3, each with its number as both
    // text and value.
    box->SetNumberRange(1, 4);
    ASSERT_EQ(box->GetItems().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(box->GetItems()[size_t(i)].text, std::to_string(i + 1));
        EXPECT_EQ(box->GetItems()[size_t(i)].value, i + 1);
    }
    box->SetIndex(7);
    EXPECT_EQ(box->GetIndex(), 2);
    // Moves away from index 2 first, so that landing there again with -1 is a real move.
    box->SetIndex(0);
    box->SetIndex(-1);
    EXPECT_EQ(box->GetIndex(), 2) << "-1 reads as the largest index";
    EXPECT_EQ(changes.size(), 5u);

    box->ClearItems();
    // The arguments go on first, then off, but the entries are stored the other way round, so that
    // an entry's index equals its value: 0 for off, 1 for on.
    box->AddPair("On", "Off");
    ASSERT_EQ(box->GetItems().size(), 2u);
    EXPECT_EQ(box->GetItems()[0].text, "Off");
    EXPECT_EQ(box->GetItems()[0].value, 0);
    EXPECT_EQ(box->GetItems()[1].text, "On");
    EXPECT_EQ(box->GetItems()[1].value, 1);
}

// ---- Message window --------------------------------------------------------------------------

TEST(MessageWindowTest, FadeTable)
{
    // The values follow 255 x (1 - (age / timeout)²), cut to a whole number: 750 of 3000 gives 255
    // x 0.9375 = 239. An age below zero counts as new, and past the timeout the result stays at 0,
    // since a negative one would wrap in the unsigned alpha.
    struct Case {
        double age;
        uint32_t alpha;
    };
    for (const Case& c : {Case{0, 255}, Case{-50, 255}, Case{750, 239}, Case{1500, 191}, Case{2999, 0},
                          Case{3000, 0}, Case{9000, 0}})
        EXPECT_EQ(MessageWindow::FadeAlpha(c.age, 3000.0), c.alpha) << c.age;
}

TEST(MessageWindowTest, CapacityKeepsTheNewestAndZeroKeepsAll)
{
    MessageWindow window(5);
    // Seven messages into a capacity of five: the two oldest drop out and the newest stands at the
    // front.
    for (int i = 1; i <= 7; ++i) window.AddMessage(std::string(1, 'm').append(std::to_string(i)));
    ASSERT_EQ(window.GetCount(), 5);
    EXPECT_EQ(window.GetMessages().front().text, "m7");
    EXPECT_EQ(window.GetMessages().back().text, "m3");
    // A smaller capacity takes effect at once, without waiting for the next message: of m7 to m3
    // only m7 and m6 stay.
    window.SetMaxMessages(2);
    ASSERT_EQ(window.GetCount(), 2);
    EXPECT_EQ(window.GetMessages().back().text, "m6");

    MessageWindow unlimited(0);
    for (int i = 0; i < 100; ++i) unlimited.AddMessage("x");
    EXPECT_EQ(unlimited.GetCount(), 100);
    unlimited.Draw();  // without a device nothing is drawn, and nothing breaks

    std::ostringstream log;
    qlog::SetLogStream(&log);
    unlimited.SetMaxMessages(-3);
    // The stream is a local of this test, and there is no fixture to detach it, so this must
    // happen before the test ends.
    qlog::SetLogStream(nullptr);
    EXPECT_EQ(unlimited.GetMaxMessages(), 0);
    EXPECT_NE(log.str().find("A capacity of -3 messages is refused"), std::string::npos);
}

TEST(MessageWindowTest, ExpiryAndLineLayout)
{
    MessageWindow window(5);
    window.SetBounds(0, 200, 100, 300);
    window.SetMessageTimeout(3000.0f);
    for (int i = 0; i < 3; ++i) window.AddMessage("line");
    // Hanging from the top while the lines fit: newest at 100 + 2 x 12, oldest at the top.
    EXPECT_FLOAT_EQ(window.FirstLineY(12.0f), 124.0f);
    window.SetShiftOnTimeout(false);
    // Without shifting, the newest line stays at the bottom edge however few there are: 300 - 12.
    EXPECT_FLOAT_EQ(window.FirstLineY(12.0f), 288.0f);
    window.SetShiftOnTimeout(true);
    for (int i = 0; i < 2; ++i) window.AddMessage("more");
    // 5 x 50 is 250, more than the height of 200, so the newest line goes to 300 - 50.
    EXPECT_FLOAT_EQ(window.FirstLineY(50.0f), 250.0f) << "five lines of 50 do not fit: from the bottom";

    const double added = window.GetMessages().front().time;
    // An age equal to the timeout still counts as alive; a message goes only once it is older than
    // that.
    window.Expire(added + 3000.0);
    EXPECT_EQ(window.GetCount(), 5);
    // The front message is the newest, so once it has passed the timeout the older ones have as
    // well, and the window is empty.
    window.Expire(added + 3001.0);
    EXPECT_EQ(window.GetCount(), 0);

    // A negative timeout is stored as 0 rather than kept.
    window.SetMessageTimeout(-5.0f);
    EXPECT_EQ(window.GetMessageTimeout(), 0.0f);
}

TEST_F(StandardWidgetTest, MessageWindowPropertiesAreRead)
{
    MessageWindow* window = Add<MessageWindow>(
        "MessageWindow", "Chat",
        {{"MaxMessages", "8"}, {"MessageTimeout", "2500.5"}, {"ShiftOnTimeout", "false"}, {"DrawBackground", "0"},
         {"BackgroundColor", "0x80ff0000"}, {"FadeOnTimeout", "True"}});
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetMaxMessages(), 8);
    EXPECT_FLOAT_EQ(window->GetMessageTimeout(), 2500.5f);
    EXPECT_FALSE(window->GetShiftOnTimeout());
    EXPECT_FALSE(window->GetDrawBackground());
    EXPECT_EQ(window->GetBackgroundColor(), 0x80ff0000u);
    EXPECT_TRUE(window->GetFadeOnTimeout());

    // A timeout that is not a number reads as 0, and the other properties keep their defaults.
    MessageWindow* plain = Add<MessageWindow>("MessageWindow", "Plain", {{"MessageTimeout", "soon"}});
    EXPECT_EQ(plain->GetMaxMessages(), 5);
    EXPECT_EQ(plain->GetMessageTimeout(), 0.0f);
    EXPECT_EQ(plain->GetBackgroundColor(), 0xffffffffu);
}

}  // namespace

namespace {

// Rectangles from a form file may hold any 32-bit numbers: layout and input stay defined.
TEST_F(StandardWidgetTest, WildRectanglesLayOutAndTakeInput)
{
    // Left is the largest 32-bit number and right the smallest, and likewise for top and bottom,
    // so the rectangle is inside out. The second one covers the whole range, and its width does
    // not fit in 32 bits.
    const std::string wild = "(2147483647, -2147483648, 2147483647, -2147483648)";
    const std::string wide = "(-2147483648, 2147483647, -2147483648, 2147483647)";
    for (const std::string& bounds : {wild, wide}) {
        // The names are used again in each round, so the widgets of the round before must go
        // first.
        form.DeleteChildren();
        ListView* list = Add<ListView>("ListView", "L", ThreeColumns(bounds));
        ScrollBar* bar = Add<ScrollBar>("ScrollBar", "B", {{"Bounds", bounds}, {"Max", "2147483647"}});
        ScrollBox* box = Add<ScrollBox>("ScrollBox", "S", {{"Bounds", bounds}});
        ASSERT_TRUE(list && bar && box);
        list->SetRowHeight(16.0f);
        list->AddItem();
        for (int p : {INT32_MIN, 0, INT32_MAX}) {
            // INT32_MIN has no positive counterpart in 32 bits and negating it would overflow, so
            // INT32_MAX stands in for it.
            const int q = p == INT32_MIN ? INT32_MAX : -p;
            form.MouseMove(p, p);
            form.MouseDown(MouseButton::Left, p, p);
            form.MouseMove(q, p);
            form.MouseUp(MouseButton::Left, p, q);
            // The bar is also called directly, so that its own arithmetic meets these points even
            // when the form hands the press to another widget.
            bar->MouseDown(MouseButton::Left, p, p);
            bar->MouseMove(p, INT32_MAX);
            bar->MouseUp(MouseButton::Left, p, p);
            box->MouseMove(p, p);
        }
        EXPECT_GE(bar->GetPosition(), 0);
        // Whatever right edge the extreme bounds lead to, the bar must still begin exactly there.
        EXPECT_EQ(list->GetScrollBar()->GetLeft(), list->GetRight());
    }
    // 3e9 is beyond a 32-bit int, and converting such a float is undefined in C++, so the value
    // has to be limited before the conversion.
    EXPECT_EQ(ClipRect::ToPixels({0, 0, 640, 480, 0, 1}, -3e9f, -3e9f, 3e9f, 3e9f).right, 1000000);
}

}  // namespace

namespace {

TEST(StandardKindsTest, EveryKindIsMadeByItsNameWithItsDefaults)
{
    // The fixture is not used here, so the kinds are registered by hand. SetUp does the same
    // before each fixture test, so repeating it in one process has to work.
    WidgetFactory::RegisterAll();
    struct Case {
        const char* kind;
        bool active;
    };
    // Images and labels are tab stops like the rest, but inactive, and being a tab stop alone does
    // not bring a widget the focus.
    for (const Case& c : {Case{"Button", true}, Case{"Edit", true}, Case{"ListView", true}, Case{"ScrollBar", true},
                          Case{"Image", false}, Case{"Label", false}, Case{"ScrollBox", true},
                          Case{"MessageWindow", true}}) {
        std::unique_ptr<Widget> w = WidgetFactory::Create(c.kind);
        ASSERT_TRUE(w) << c.kind;
        EXPECT_EQ(w->IsActive(), c.active) << c.kind;
        EXPECT_TRUE(w->IsVisible()) << c.kind;
        EXPECT_TRUE(w->IsTabStop()) << c.kind;
    }
    // The temporary owner lives until the end of the full expression, so the raw pointer is valid
    // while it is being cast.
    EXPECT_TRUE(dynamic_cast<ScrollBar*>(WidgetFactory::Create("ScrollBar").get()));
    auto window = WidgetFactory::Create("MessageWindow");
    // A cast to a reference throws when the type is wrong, which the test framework reports as a
    // failure, so no null check is needed.
    EXPECT_EQ(dynamic_cast<MessageWindow&>(*window).GetMaxMessages(), 5);
    // An unregistered kind gives null rather than an exception, so callers have to check the
    // result.
    EXPECT_FALSE(WidgetFactory::Create("Slider"));
}

}  // namespace
