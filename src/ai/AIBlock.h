#pragma once

#include "math/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

class AIController;
class AIGraph;

// What a block hands the blocks after it. Each kind fills its own part: an entity id, a cell, a
// turn or a drive mode in value; a list of entity ids; a weapon slot; an aim.
struct AIOutput {
    std::int32_t value = 0;
    std::vector<std::int32_t> ids;
    std::uint8_t weapon = 255;
    Vector3 aim{1.0f, 0.0f, 0.0f};
};

// One decision of a computer driver. Others find it by its kind; a block that takes several of a
// kind reads them by priority, highest first.
class AIBlock {
public:
    AIBlock(int kind, std::uint8_t priority) : m_kind(kind), m_priority(priority) {}
    virtual ~AIBlock() = default;
    AIBlock(const AIBlock&) = delete;
    AIBlock& operator=(const AIBlock&) = delete;

    // Finds its inputs in the graph; false (logged) when it needs some and there are none.
    virtual bool Construct(AIGraph& graph);
    virtual void Run(AIController& controller);
    // Null for a block that makes nothing.
    virtual const AIOutput* Output() const { return nullptr; }

    // The inputs become every block of that kind in graph order, then by priority (highest first,
    // equal ones in graph order). False (logged) when the graph has none.
    bool SetupInputs(AIGraph& graph, int kind);

    int GetKind() const { return m_kind; }
    std::uint8_t GetPriority() const { return m_priority; }
    const std::vector<AIBlock*>& Inputs() const { return m_inputs; }

protected:
    // Construct's shape for a block that reads one kind: the inputs, or the block's message.
    bool NeedInputs(AIGraph& graph, int kind, const char* message);

    std::vector<AIBlock*> m_inputs;

private:
    int m_kind;
    std::uint8_t m_priority;
};

// The two graphs every computer driver thinks with.
enum class AILayout {
    Targeting,  // what to shoot at, with which weapon, and where to aim
    Path,       // where to drive and how fast
};

// The kinds by which blocks find each other.
namespace aikind {
inline constexpr int VisibleTargets = 0;
inline constexpr int Target = 1;  // the vehicle and the threat targets
inline constexpr int SelectedTarget = 3;
inline constexpr int AimAtTarget = 4;
inline constexpr int SelectWeapon = 5;
inline constexpr int CurrentCell = 6;
inline constexpr int PickPathCell = 7;
inline constexpr int SelectedCell = 8;
inline constexpr int TurnToCell = 9;
inline constexpr int DriveToCell = 10;
}  // namespace aikind

// An ordered set of blocks, run in order each frame; it owns them.
class AIGraph {
public:
    // Makes the layout's blocks, then constructs them in order; false at the first that fails
    // (the rest are left unconstructed, and the graph runs all the same).
    bool Build(AILayout layout);
    void Run(AIController& controller);

    void Add(std::unique_ptr<AIBlock> block) { m_blocks.push_back(std::move(block)); }
    bool ConstructAll();
    const std::vector<std::unique_ptr<AIBlock>>& Blocks() const { return m_blocks; }
    // The first block of that kind; null for none.
    AIBlock* Find(int kind) const;

private:
    std::vector<std::unique_ptr<AIBlock>> m_blocks;
};
