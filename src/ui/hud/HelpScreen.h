#pragma once

#include <cstdint>
#include <string>

#include "ui/Form.h"

// The key bindings and the running game's own help, over a stopped race: while it is open the
// game clock of a race stands still and the game's keys and mouse are frozen; closing it (by any
// way it leaves the window stack) gives them back.
class HelpScreen : public gui::Form {
public:
    static constexpr const char* ActionNames =
        "Accelerate\nReverse\nTurn Left\nTurn Right\nBrake\nFire Primary\nUse Item\nNext Weapon\n"
        "Previous Weapon\nChat\nCamera Mode\nCamera Zoom In\nCamera Zoom Out";

    HelpScreen();
    ~HelpScreen() override;
    void Draw() override;
    void KeyDown(std::uint8_t key, std::uint8_t flags) override;
    const std::string& GetKeyNames() const { return m_keyNames; }

private:
    std::string m_keyNames;
};
