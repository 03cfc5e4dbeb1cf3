#pragma once

#include "math/Vector3.h"

class Geom;

// What the camera needs of the game that is running, beyond its target: the level mesh its probe
// ray is tested against, the race's checkpoints for the arrow, and the local player whose aim the
// camera sets. The game installs one (Camera::SetWorld); without one, the camera asks the running
// race, deathmatch and players itself.
class CameraWorld {
public:
    virtual ~CameraWorld() = default;

    // The level mesh of the running race, or else of the running deathmatch; null when neither runs.
    virtual Geom* LevelMesh() = 0;

    // While a race runs: its checkpoints, and the drawing of one of them.
    virtual bool IsRaceRunning() = 0;
    virtual int CheckpointCount() = 0;
    virtual Vector3 CheckpointPosition(int index) = 0;
    virtual void DrawCheckpoint(int index) = 0;

    // The local player's aim mode: 0 the view aims the turret, 1 the player aims it, 2 the same in
    // the mouse chase.
    virtual void SetLocalAimMode(int mode) = 0;
};
