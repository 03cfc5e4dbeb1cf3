#pragma once

#include <string>

#include "ui/screens/MenuForm.h"

namespace gui {

// The multiplayer screen: join a host by its address ("ip"), or host a deathmatch. Opening it
// resets the players, the entities and the network set-up.
class NetworkForm : public ReturnForm {
public:
    static constexpr const char* FormFile = "data/forms/network.form";

    NetworkForm();
    ~NetworkForm() override = default;

private:
    void ClientClick(Widget* w);
    void ServerClick(Widget* w);
};

// The hosted deathmatch's rules: player limit, frag limit, time limit, server name and level.
class DeathOptionsForm : public ReturnForm {
public:
    static constexpr const char* FormFile = "data/forms/DeathOptions.form";

    DeathOptionsForm();
    ~DeathOptionsForm() override = default;

    const std::string& GetLevelName() const { return m_levelName; }
    int GetFragLimit() const { return m_fragLimit; }
    int GetTimeLimit() const { return m_timeLimit; }

private:
    void MaxPlayersClick(Widget* w);
    void StartClick(Widget* w);
    void LevelClick(Widget* w);
    std::string TextOf(const char* control) const;

    int m_fragLimit = 0;
    int m_timeLimit = 0;  // milliseconds
    std::string m_levelName = "DeathTest";
};

// The whole number at the start of a typed text; 0 when it does not begin with one.
long ReadTypedNumber(const std::string& text);

}  // namespace gui
