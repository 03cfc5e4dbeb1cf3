#pragma once

// What both editors take down at their Exit after their own lists and meshes: the tag-4 timers of
// the real clock (the controls sends), the entities, the game's resources, the client and the
// in-process server. The physics world stays for the editor to delete after.
void EndEditorGame();
