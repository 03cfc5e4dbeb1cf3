#include "ui/hud/ChatForm.h"

#include "app/Log.h"
#include "session/net/Client.h"
#include "ui/Edit.h"
#include "ui/hud/HUD.h"

ChatForm::ChatForm()
{
    Load(FormFile);
    m_chat = FindChildAs<gui::Edit>("Chat");
    if (!m_chat) qlog::Printf("ERROR: {ChatForm::ChatForm} %s has no Chat field.\n", FormFile);
}

void ChatForm::KeyDown(std::uint8_t key, std::uint8_t flags)
{
    if (key != KeyReturn && key != KeyEscape) {
        Form::KeyDown(key, flags);
        return;
    }
    if (key == KeyReturn && m_chat && !m_chat->GetText().empty())
        if (Client* client = Client::Instance()) client->SendChat(m_chat->GetText());
    if (m_chat) m_chat->Clear();
    // The HUD takes this window off the stack without deleting it: it is the HUD's own.
    if (HUD* hud = HUD::Instance()) hud->ToggleChat();
}
