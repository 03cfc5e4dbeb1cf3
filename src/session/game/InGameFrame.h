#pragma once

#include <cstdint>
#include <functional>

class Camera;
class ColorCycle;
class StateManager;

// One frame of an in-game state, in the order every race and match runs it: physics, the players'
// inputs, the windows' input, camera and particles, the clear colour, the scene, the HUD
// sub-states and the windows, the sound listener, then the queued one-shot actions of the local
// player.
struct InGameFrame {
    Camera* camera = nullptr;
    // The HUD sub-state manager, updated between the scene and the windows.
    StateManager* hudStates = nullptr;
    // The clear colour: the cycle's, or the fixed colour without one (ARGB, drawn opaque).
    ColorCycle* colors = nullptr;
    std::uint32_t fixedColor = 0xFF000000u;
    // The clear colour also becomes the sky's (the time trial and the career leave the sky alone).
    bool setSkyColor = true;
    // The career race draws the windows before the sub-states.
    bool windowsBeforeSubStates = false;
    // Drives the cars where this process does not host (the client's copies of the inputs the
    // host echoed); nothing when empty.
    std::function<void()> clientInputs;
};

void RunInGameFrame(const InGameFrame& frame);

// The local player's queued one-shot actions: weapon slot up and down round the eight, the chat,
// the camera mode; the other actions are dropped.
void HandleQueuedActions(Camera* camera);
