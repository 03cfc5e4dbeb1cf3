#pragma once

#include "ui/screens/MenuForm.h"

class GameState;

namespace gui {

// The in-game menu that Escape opens over the running game (not covering it): resume, options,
// or quit to the menus. While it is open the game's keys and mouse are frozen, a race's clock
// stands still and the cursor is free; however it closes, all of that is put back.
class PauseMenuForm : public MenuForm {
public:
    static constexpr const char* FormFile = "data/forms/pausemenu.form";

    explicit PauseMenuForm(GameState* owner);
    ~PauseMenuForm() override;

    // Escape resumes; every other key goes to the form.
    void KeyDown(uint8_t scanCode, uint8_t flags) override;

    GameState* GetOwner() const { return m_owner; }

private:
    void OptionsClick(Widget* w);
    void QuitClick(Widget* w);

    GameState* m_owner;
};

}  // namespace gui
