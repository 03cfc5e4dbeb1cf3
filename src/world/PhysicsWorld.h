#pragma once

#include "app/Singleton.h"
#include "math/Vector3.h"

#include <ode/common.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class DebugShapeDrawer;
class RayGeom;
class RigidBody;
class Space;
struct GeomData;

// The simulation world of the running game or editor: the physics world, the top-level hash
// space that every geom lives in (directly or in a space inside it), the group of one step's
// contact joints, the live bodies, and the step rule with its contact rule.
//
// Contacts are found and their joints made inside the library's collision pass; the owners'
// Touch calls and the rays' hit callbacks are made right after the pass, before the world is
// advanced, in the order the pass found them. The library forbids any change to a space while it
// is being collided (it aborts), and game code answering a contact creates, moves and destroys
// geoms and bodies; a pair whose geom has been destroyed or disabled by an earlier answer is
// dropped.
class PhysicsWorld : public Singleton<PhysicsWorld> {
public:
    // The longest step, in seconds: a longer frame simulates only this much.
    static constexpr float MaxStep = 0.025f;
    // More contacts between bodies than this in one step switch to the iterative stepper.
    static constexpr std::uint32_t QuickStepContactCount = 24;
    static constexpr int QuickStepIterations = 5;
    // The constraint force mixing the game's contacts were tuned with.
    static constexpr double WorldCfm = 1e-5;

    PhysicsWorld();
    ~PhysicsWorld();

    void SetGravity(float x, float y, float z);

    // One step by the game clock's frame time.
    void Step();
    // One step for a frame of frameMs milliseconds: nothing when it is not greater than 0,
    // otherwise frameMs / 1000 seconds but at most MaxStep. Every ray in the space starts the
    // step without a hit triangle, so a ray that no longer meets a mesh reports -1.
    void StepFrame(double frameMs);

    void AddBody(RigidBody* body);
    void RemoveBody(RigidBody* body);
    const std::set<RigidBody*>& GetBodies() const { return m_bodies; }

    // The translucent drawing of every sphere, box and ray, farthest from the eye first when
    // sort is set; through the drawer installed with SetDebugDrawer, else through the graphics
    // device's (nothing without a device). The in-game states call it after the scene while
    // the HUD's debug view is on.
    void DebugDraw(const Vector3& eye, bool sort);
    void DebugDraw(const Vector3& eye, bool sort, DebugShapeDrawer& drawer) const;
    void SetDebugDrawer(DebugShapeDrawer* drawer) { m_debugDrawer = drawer; }

    dWorldID GetWorld() const { return m_world; }
    Space* GetSpace() const { return m_space.get(); }
    dJointGroupID GetContactGroup() const { return m_contactGroup; }

    // Of the last step: contacts between two bodies, contact joints made, and whether the
    // iterative stepper ran.
    std::uint32_t GetContactCount() const { return m_contactCount; }
    std::uint32_t GetJointCount() const { return m_jointCount; }
    bool LastStepWasQuick() const { return m_lastStepQuick; }
    // The length of the step being taken (or last taken), in seconds; 0 before the first. A force
    // that a contact answer applies lasts this long.
    float GetStepSeconds() const { return m_stepSeconds; }
    // A push applied in one step moves a body by force x step length. Pushes are given as the
    // force of a step of ReferenceStep seconds: this scale makes the same push move a body as far
    // whatever the frame time (1 before the first step).
    static constexpr float ReferenceStep = 0.016f;
    float OneStepForceScale() const { return m_stepSeconds > 0.0f ? ReferenceStep / m_stepSeconds : 1.0f; }

    // A geom being destroyed: drops what the current step still had to tell about it.
    void ForgetGeom(const GeomData& data);

private:
    struct PendingContact {
        GeomData* first = nullptr;
        GeomData* second = nullptr;  // null for a ray's hit callback
        Vector3 position;
        Vector3 normal;
        RayGeom* ray = nullptr;
        std::int32_t triangle = -1;
    };

    static void NearCallback(void* data, dGeomID o1, dGeomID o2);
    void Near(dGeomID o1, dGeomID o2);
    void TellContacts();
    void KeepNearestRayTouches();
    static void ResetRays(dSpaceID space);

    dWorldID m_world = nullptr;
    std::unique_ptr<Space> m_space;
    dJointGroupID m_contactGroup = nullptr;
    std::set<RigidBody*> m_bodies;
    std::uint32_t m_contactCount = 0;
    std::uint32_t m_jointCount = 0;
    bool m_lastStepQuick = false;
    float m_stepSeconds = 0.0f;
    std::vector<PendingContact> m_pending;
    DebugShapeDrawer* m_debugDrawer = nullptr;
};
