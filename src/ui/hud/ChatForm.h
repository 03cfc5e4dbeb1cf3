#pragma once

#include <cstdint>

#include "ui/Form.h"

namespace gui {
class Edit;
}

// The one-line chat entry over the HUD: Return sends the line, Escape drops it, and either closes
// the window again.
class ChatForm : public gui::Form {
public:
    static constexpr const char* FormFile = "data/forms/Chat.form";
    static constexpr std::uint8_t KeyEscape = 1;
    static constexpr std::uint8_t KeyReturn = 28;

    ChatForm();
    void KeyDown(std::uint8_t key, std::uint8_t flags) override;
    gui::Edit* GetChat() const { return m_chat; }

private:
    gui::Edit* m_chat = nullptr;
};
