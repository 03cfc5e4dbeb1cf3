#pragma once

// What every hosted race takes down at its end, after the events and the HUD sub-states: the
// entities, the race level, particles, the level, models, players, sounds, the client, the physics
// world and the server; then the window stack is emptied (deferred), the HUD's chat first.
void TearDownHostedRace();
