#pragma once

#include "ai/AIBlock.h"

// The blocks of the two graphs. Each reads the outputs of its inputs and may write part of its
// controller's AIControls.

// A block with an output of its own.
class AIOutputBlock : public AIBlock {
public:
    using AIBlock::AIBlock;
    const AIOutput* Output() const override { return &m_output; }
    AIOutput& MutableOutput() { return m_output; }

protected:
    AIOutput m_output;
};

// The entities in the vision box that the turret can see from its muzzle (nothing without a race).
class VisibleTargets : public AIOutputBlock {
public:
    VisibleTargets() : AIOutputBlock(aikind::VisibleTargets, 0) {}
    void Run(AIController& controller) override;
};

// The first car in view.
class VehicleTarget : public AIOutputBlock {
public:
    VehicleTarget();
    bool Construct(AIGraph& graph) override;
    void Run(AIController& controller) override;
};

// The first shot in view that another fired.
class ThreatTarget : public AIOutputBlock {
public:
    ThreatTarget();
    bool Construct(AIGraph& graph) override;
    void Run(AIController& controller) override;
};

// The target: a car before a shot; 0 for none.
class SelectedTarget : public AIOutputBlock {
public:
    SelectedTarget();
    bool Construct(AIGraph& graph) override;
    void Run(AIController& controller) override;
};

// Every 3000 ms, the weapon for the distance to the car targeted.
class SelectWeapon : public AIOutputBlock {
public:
    static constexpr float Interval = 3000.0f;
    SelectWeapon();
    bool Construct(AIGraph& graph) override;
    void Run(AIController& controller) override;
    float GetTimer() const { return m_timer; }
    // The slot for a distance and a random draw.
    static std::uint8_t Choose(float distance, int random);

private:
    float m_timer = 0.0f;
};

// The turret eases towards where the target will be, and sweeps round with none.
class AimAtTarget : public AIOutputBlock {
public:
    AimAtTarget();
    bool Construct(AIGraph& graph) override;
    void Run(AIController& controller) override;
};

// The cell under the car.
class CurrentCell : public AIOutputBlock {
public:
    CurrentCell();
    void Run(AIController& controller) override;
};

// The next cell on the route from the car's cell to the cell under the goal.
class PickPathCell : public AIOutputBlock {
public:
    PickPathCell();
    bool Construct(AIGraph& graph) override;
    void Run(AIController& controller) override;
};

class SelectedCell : public AIOutputBlock {
public:
    SelectedCell();
    bool Construct(AIGraph& graph) override;
    void Run(AIController& controller) override;
};

// Steers towards the cell's centre, or the next checkpoint without one, and slows for the turn.
class TurnToCell : public AIOutputBlock {
public:
    TurnToCell();
    bool Construct(AIGraph& graph) override;
    void Run(AIController& controller) override;
};

// Accelerates below the wanted speed and coasts at or above it.
class DriveToCell : public AIOutputBlock {
public:
    DriveToCell();
    bool Construct(AIGraph& graph) override;
    void Run(AIController& controller) override;
};
