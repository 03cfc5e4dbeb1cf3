#pragma once

#include <string>

#include "math/Vector3.h"

class ColorCycle;

// What a race file sets up in the race that reads it, in the order LevelFile::ApplyTo sets it
// up. The race level is one; anything that wants to see a race file's effect can be another.
class RaceSetup {
public:
    virtual ~RaceSetup() = default;

    // A checkpoint's trigger sphere at its centre, appended in race order (index 0, 1, 2 ...).
    virtual void AddCheckpoint(const Vector3& centre, int index) = 0;

    virtual void SetLaps(int laps) = 0;
    virtual void SetGoal(int goal) = 0;
    virtual void SetStartPosition(const Vector3& position) = 0;
    virtual void SetStartDirection(const Vector3& direction) = 0;
    virtual void SetFallingThreshold(float height) = 0;

    // The binary level by its name and the level's collision mesh over its triangles. False when
    // the level does not load.
    virtual bool LoadLevel(const std::string& map) = 0;
    // The navigation mesh "navMesh.mesh" and its collision mesh.
    virtual void LoadNavigationMesh() = 0;

    // The clear-colour animation that the file's colours replace.
    virtual ColorCycle& Colors() = 0;
};
