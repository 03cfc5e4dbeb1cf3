#pragma once

#include "app/Singleton.h"

#include <memory>
#include <string>

class CLEvent;

// This process's side of a game: the one path by which client-to-server messages leave. While
// this process hosts, a message is handed to the local server through the event queue with the
// local player as its sender, so the host's own controls take the same road as a remote
// player's. (Joining another host's game comes with the deathmatch.)
class Client : public Singleton<Client> {
public:
    Client();
    ~Client();

    // True when the message was posted to the local server (or sent); the message is given up
    // either way.
    bool SendEvent(std::unique_ptr<CLEvent> event);
    // An empty line sends nothing.
    bool SendChat(const std::string& text);
    void Close();
};
