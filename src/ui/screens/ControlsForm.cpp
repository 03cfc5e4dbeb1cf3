/*
 * Edits a private copy of the key bindings and hands it to the input manager only on OK. The
 * constructor copies the current bindings into m_binds through SetBind, which also keeps the
 * list's key column in step. Selecting a row opens BindDialog, which turns the next key or mouse
 * button into a code and calls SetBind on the selected row. Default goes through SetBind as well,
 * so the rule of one action per key holds for every change.
 */
#include "ui/screens/ControlsForm.h"

#include <iterator>

#include "app/Application.h"
#include "input/InputManager.h"
#include "platform/gfx/Device.h"
#include "render/Font.h"
#include "ui/ClipRect.h"
#include "ui/Desktop.h"
#include "ui/DrawQuad.h"
#include "ui/ListView.h"
#include "ui/screens/MenuForm.h"

namespace gui {

namespace {

constexpr const char* kScreen = "ControlsForm";
constexpr const char* kUnbound = "???";
constexpr int kActions = 13;
// The position is the action number, which is also stored as each row's data and used as the key
// of m_binds; kDefaultKeys must keep the same order.
constexpr const char* kActionNames[kActions] = {
    "Accelerate", "Reverse",         "Turn Left",  "Turn Right",     "Brake",           "Fire Primary",   "Use Item",
    "Next Weapon", "Previous Weapon", "Chat",      "Camera Mode",    "Camera Zoom In",  "Camera Zoom Out",
};
// The layout the Default button puts back, action by action.
constexpr int kDefaultKeys[kActions] = {17, 31, 30, 32, 57, 256, 42, 260, 259, 28, 46, 200, 208};

constexpr uint8_t kEscapeKey = 1;
constexpr uint8_t kGraveKey = 41;
// Mouse buttons share one number range with keys: scan codes fit in a byte (0 to 255), so a button
// is coded as 256 plus its value and cannot clash with them.
constexpr int kFirstMouseCode = 256;

}  // namespace

ControlsForm::ControlsForm()
{
    SetListEventHandler("OnBindSelect", [this](Widget* w, ListItem& row, bool selected) { OnBindSelect(w, row, selected); });
    SetEventHandler("OkayClick", [this](Widget* w) { OkayClick(w); });
    SetEventHandler("CancelClick", [this](Widget* w) { CancelClick(w); });
    SetEventHandler("DefaultClick", [this](Widget* w) { DefaultClick(w); });
    Load(FormFile);
    m_list = dynamic_cast<ListView*>(RequireControl(*this, kScreen, "Binds"));
    FillList();
}

void ControlsForm::FillList()
{
    if (m_list) {
        m_list->Clear();
        for (int action = 0; action < kActions; ++action) {
            ListItem& row = m_list->AddItem();
            row.SetText(kActionNames[action]);
            row.AddCell(kUnbound);
            row.SetData(action);
        }
    }
    // The table is filled with or without the list, so OK never drops bindings it did not show.
    if (InputManager* input = InputManager::Instance())
        for (const auto& [key, action] : input->GetBinds()) SetBind(int(key), int(action));
}

void ControlsForm::SetBind(int key, int action, ListItem* row)
{
    if (key == kBackspace) key = kNoKey;
    else if (key >= 0)
        for (auto& [other, held] : m_binds)
            if (other != action && held == key) SetBind(kNoKey, other);
    m_binds[action] = key;

    if (!row && m_list)
        for (int i = 0; i < m_list->GetItemCount(); ++i)
            if (ListItem* candidate = m_list->GetItem(i); candidate->GetData() == action) {
                row = candidate;
                break;
            }
    // Without a list or a matching row the binding is still stored; only the display is skipped.
    if (!row) return;
    row->SetCell(0, key == kNoKey ? kUnbound : InputManager::KeyName(KeyCode(key)));
}

void ControlsForm::OnBindSelect(Widget*, ListItem&, bool)
{
    ForgetCaptured();
    if (Desktop* desktop = Desktop::Instance()) desktop->PushWindow(std::make_unique<BindDialog>(this), false);
}

void ControlsForm::OkayClick(Widget* w)
{
    if (InputManager* input = InputManager::Instance()) {
        // The old bindings go first, so an action cleared in the table does not keep its former
        // key.
        input->ClearBinds();
        for (const auto& [action, key] : m_binds)
            if (key != kNoKey) input->SetBind(KeyCode(key), InputAction(action));
        input->SaveBinds();
    }
    CloseWindowClick(w);
}

void ControlsForm::CancelClick(Widget* w) { CloseWindowClick(w); }

void ControlsForm::DefaultClick(Widget*)
{
    // The default keys all differ and none is Backspace, so no call takes a key from an action set
    // earlier in the loop.
    for (int action = 0; action < kActions; ++action) SetBind(kDefaultKeys[action], action);
}

// ---------------------------------------------------------------------------------------------

void BindDialog::Draw()
{
    platform::gfx::Device* device = InterfaceDevice();
    if (!device) return;
    device->SetFVF(QuadVertexFormat());
    device->SetTexture(0, nullptr);
    // Black with alpha 0x90 (144 of 255) over the whole 640 by 480 area, drawn before the prompt
    // so that the text lies on top.
    DrawQuad(0.0f, 640.0f, 0.0f, 480.0f, 0x90000000u);
    if (DefaultFont)
        DefaultFont->DrawTextAligned(320.0f, 240.0f, 0xffffffffu, kPrompt, Font::kCenterX | Font::kCenterY);
}

void BindDialog::KeyDown(uint8_t scanCode, uint8_t)
{
    // The console key is the game's own; it never becomes a binding.
    if (scanCode == kGraveKey) return;
    if (scanCode == kEscapeKey) Close();
    else Assign(scanCode);
}

void BindDialog::MouseDown(MouseButton button, int, int) { Assign(kFirstMouseCode + int(button)); }

void BindDialog::Assign(int key)
{
    ListView* list = m_owner ? m_owner->GetList() : nullptr;
    // The row is passed along, which spares SetBind its search. With no row selected nothing is
    // bound, but the dialog still closes.
    if (ListItem* row = list ? list->GetSelectedItem() : nullptr) m_owner->SetBind(key, row->GetData(), row);
    Close();
}

void BindDialog::Close()
{
    // This pops the top window, which is the dialog itself while it takes input; deletion is
    // deferred, so the handler that called it can finish.
    if (Desktop* desktop = Desktop::Instance()) desktop->PopWindow(true, true);
}

}  // namespace gui
