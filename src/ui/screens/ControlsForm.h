#pragma once

#include <map>

#include "input/InputTypes.h"
#include "ui/Form.h"

namespace gui {

class ListView;
struct ListItem;

// The key of each of the thirteen actions, as a table the player edits row by row: picking a
// row asks for a key or button, a key serves one action only, and OK hands the table to the
// input manager and saves it. Cancel leaves the bindings as they were.
class ControlsForm : public Form {
public:
    static constexpr const char* FormFile = "data/forms/controls.form";
    static constexpr int kNoKey = -1;
    static constexpr int kBackspace = 14;

    ControlsForm();
    ~ControlsForm() override = default;

    // The key for the action (Backspace clears it); the action that held the key before loses
    // it. The row is the action's own when none is given.
    void SetBind(int key, int action, ListItem* row = nullptr);

    const std::map<int, int>& GetBindTable() const { return m_binds; }
    ListView* GetList() const { return m_list; }

private:
    void OnBindSelect(Widget* w, ListItem& row, bool selected);
    void OkayClick(Widget* w);
    void CancelClick(Widget* w);
    void DefaultClick(Widget* w);
    void FillList();

    std::map<int, int> m_binds;  // action to key, kNoKey for none
    ListView* m_list = nullptr;
};

// Over the controls screen, not covering it: waits for the key or mouse button that the
// selected action is to have. Escape leaves it unchanged; the grave accent is never taken.
class BindDialog : public Form {
public:
    static constexpr const char* kPrompt = "Press a key or button to assign.\nESC=Cancel. BACK=Clear.";

    explicit BindDialog(ControlsForm* owner) : m_owner(owner) {}
    ~BindDialog() override = default;

    void Draw() override;
    void MouseDown(MouseButton button, int x, int y) override;
    void KeyDown(uint8_t scanCode, uint8_t flags) override;

private:
    void Assign(int key);
    void Close();

    ControlsForm* m_owner;
};

}  // namespace gui
