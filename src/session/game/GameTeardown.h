#pragma once

// What every game and editor takes down alike at its end; each adds its own around these.

// Once the entities are gone: the particles, the level, the models, the players and the sounds.
void ReleaseGameResources();

// The in-process server closed and deleted; nothing when this process hosts none.
void CloseLocalServer();
