#include "world/PhysicsWorld.h"

#include "app/Log.h"
#include "app/Timer.h"
#include "math/MatrixHelpers.h"
#include "math/StableSort.h"
#include "render/GraphicsDevice.h"
#include "world/DebugShapeDrawer.h"
#include "world/Geom.h"
#include "world/GeomData.h"
#include "world/NetObject.h"
#include "world/OdeConvert.h"
#include "world/OdeLibrary.h"
#include "world/RayGeom.h"
#include "world/RigidBody.h"
#include "world/Space.h"

#include <ode/ode.h>

#include <algorithm>
#include <map>
#include <cfenv>
#include <cmath>

// The transform geom's accessors are marked deprecated; the debug drawing reads its child.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

constexpr int MaxContacts = 12;
constexpr CollisionBits WheelCategory = 64;

bool GeomUsable(const GeomData* data)
{
    return data && data->geom && data->geom->GetId() && dGeomIsEnabled(data->geom->GetId());
}

}  // namespace

PhysicsWorld::PhysicsWorld()
{
    OdeLibrary::EnsureInitialised();
    m_world = dWorldCreate();
    dWorldSetGravity(m_world, 0, 0, 0);
    // Set rather than left to the library, whose default depends on its precision.
    dWorldSetCFM(m_world, WorldCfm);
    dWorldSetQuickStepNumIterations(m_world, QuickStepIterations);
    m_contactGroup = dJointGroupCreate(0);
    m_space = std::make_unique<Space>();
    m_space->CreateHash(nullptr);
    // The single-precision control of the old x87 unit has no counterpart on this processor;
    // the status flags are still cleared.
    std::feclearexcept(FE_ALL_EXCEPT);
}

PhysicsWorld::~PhysicsWorld()
{
    m_space.reset();
    dJointGroupDestroy(m_contactGroup);
    // The world takes every body still in it; their wrappers are told so that they do not
    // destroy them a second time.
    for (RigidBody* body : m_bodies) body->ForgetBody();
    dWorldDestroy(m_world);
    m_bodies.clear();
    m_pending.clear();
}

void PhysicsWorld::SetGravity(float x, float y, float z)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        qlog::Line("ERROR: PhysicsWorld::SetGravity refused a gravity that is not finite");
        return;
    }
    dWorldSetGravity(m_world, x, y, z);
}

void PhysicsWorld::AddBody(RigidBody* body)
{
    if (body) m_bodies.insert(body);
}

void PhysicsWorld::RemoveBody(RigidBody* body) { m_bodies.erase(body); }

void PhysicsWorld::Step()
{
    if (Timer* timer = Timer::Instance()) StepFrame(timer->GameDelta());
}

void PhysicsWorld::StepFrame(double frameMs)
{
    if (!(frameMs > 0.0)) return;
    float dt = static_cast<float>(frameMs * 0.001);
    if (!(dt <= MaxStep)) dt = MaxStep;  // also a frame time too large for a float
    m_stepSeconds = dt;

    // Copied first: a body's update never adds or removes bodies, but the copy keeps the walk
    // safe whatever it does.
    const std::vector<RigidBody*> bodies(m_bodies.begin(), m_bodies.end());
    for (RigidBody* body : bodies) body->StepUpdate(dt);

    m_contactCount = 0;
    m_jointCount = 0;
    m_pending.clear();
    ResetRays(m_space->GetId());
    dSpaceCollide(m_space->GetId(), this, &PhysicsWorld::NearCallback);
    TellContacts();

    m_lastStepQuick = m_contactCount > QuickStepContactCount;
    if (m_lastStepQuick)
        dWorldQuickStep(m_world, dt);
    else
        dWorldStep(m_world, dt);
    dJointGroupEmpty(m_contactGroup);
}

void PhysicsWorld::ResetRays(dSpaceID space)
{
    const int count = dSpaceGetNumGeoms(space);
    for (int i = 0; i < count; ++i) {
        const dGeomID geom = dSpaceGetGeom(space, i);
        if (dGeomIsSpace(geom)) {
            ResetRays(reinterpret_cast<dSpaceID>(geom));
        } else if (dGeomGetClass(geom) == dRayClass) {
            auto* data = static_cast<GeomData*>(dGeomGetData(geom));
            if (auto* ray = data ? dynamic_cast<RayGeom*>(data->geom) : nullptr) ray->BeginMeshTest();
        }
    }
}

void PhysicsWorld::NearCallback(void* data, dGeomID o1, dGeomID o2)
{
    static_cast<PhysicsWorld*>(data)->Near(o1, o2);
}

void PhysicsWorld::Near(dGeomID o1, dGeomID o2)
{
    if (dGeomIsSpace(o1) || dGeomIsSpace(o2)) {
        dSpaceCollide2(o1, o2, this, &PhysicsWorld::NearCallback);
        return;
    }

    auto* d1 = static_cast<GeomData*>(dGeomGetData(o1));
    auto* d2 = static_cast<GeomData*>(dGeomGetData(o2));
    if (!d1 || !d2) return;  // not made by a wrapper: nobody to tell, nothing to push

    const dBodyID b1 = dGeomGetBody(o1);
    const dBodyID b2 = dGeomGetBody(o2);
    const bool bothBodies = b1 && b2;
    if (bothBodies && !dBodyIsEnabled(b1) && !dBodyIsEnabled(b2)) return;

    const int limit = (IsSensor(*d1) || IsSensor(*d2)) ? 1 : MaxContacts;

    dGeomID mesh = nullptr;
    RayGeom* ray = RayGeom::FindRayAgainstMesh(o1, o2, mesh);
    if (ray) ray->BeginMeshTest();

    dContact contacts[MaxContacts];
    const int count = dCollide(o1, o2, limit, &contacts[0].geom, sizeof(dContact));
    if (count <= 0) return;

    if (ray) {
        auto* rayData = static_cast<GeomData*>(dGeomGetData(ray->GetId()));
        for (int i = 0; i < count; ++i) {
            const dContactGeom& c = contacts[i].geom;
            // The library swaps the sides when it tests the pair the other way round.
            const int triangle = c.g1 == mesh ? c.side1 : c.side2;
            ray->RecordTriangle(triangle);
            PendingContact hit;
            hit.first = rayData;
            hit.ray = ray;
            hit.triangle = triangle;
            m_pending.push_back(hit);
        }
    }

    if ((b1 || b2) && limit > 1) {
        const bool wheel = dGeomGetCategoryBits(o1) == WheelCategory ||
                           dGeomGetCategoryBits(o2) == WheelCategory;
        for (int i = 0; i < count; ++i) {
            dSurfaceParameters& surface = contacts[i].surface;
            surface = dSurfaceParameters{};
            if (wheel) {
                surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSlip1 | dContactSlip2;
                surface.mu = 1;
                surface.slip1 = 0;
                surface.slip2 = 0;
            } else {
                surface.mode = dContactSoftCFM;
                surface.mu = 4000;
                surface.soft_cfm = 0.00001;
            }
            const dJointID joint = dJointCreateContact(m_world, m_contactGroup, &contacts[i]);
            dJointAttach(joint, b1, b2);
        }
        m_jointCount += static_cast<std::uint32_t>(count);
        if (bothBodies) m_contactCount += static_cast<std::uint32_t>(count);
    }

    if (d1->owner || d2->owner) {
        PendingContact touch;
        touch.first = d1;
        touch.second = d2;
        touch.position = odeconv::ToVector3(contacts[0].geom.pos);
        touch.normal = odeconv::ToVector3(contacts[0].geom.normal);
        m_pending.push_back(touch);
    }
}

void PhysicsWorld::KeepNearestRayTouches()
{
    // The pass finds a ray's contacts in the order of the pairs, not along the ray: a wall behind
    // a car may come first. A ray that stops at what it meets keeps only its nearest contact.
    struct Nearest {
        std::size_t index = 0;
        float distanceSquared = 0.0f;
    };
    std::map<const RayGeom*, Nearest> nearest;
    auto rayOf = [](const GeomData* data) -> const RayGeom* {
        const auto* ray = data ? dynamic_cast<const RayGeom*>(data->geom) : nullptr;
        return ray && ray->IsNearestTouchOnly() ? ray : nullptr;
    };
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        PendingContact& entry = m_pending[i];
        if (entry.ray || !entry.first || !entry.second) continue;
        const RayGeom* ray = rayOf(entry.first);
        const GeomData* other = entry.second;
        if (!ray) {
            ray = rayOf(entry.second);
            other = entry.first;
        }
        if (!ray) continue;
        if (!ray->Stops(other->owner)) {
            entry.first = entry.second = nullptr;
            continue;
        }
        Vector3 origin, direction;
        ray->Get(origin, direction);
        const float d = (entry.position - origin).LengthSquared();
        auto [it, added] = nearest.try_emplace(ray, Nearest{i, d});
        if (added) continue;
        if (d < it->second.distanceSquared) {
            m_pending[it->second.index].first = m_pending[it->second.index].second = nullptr;
            it->second = Nearest{i, d};
        } else {
            entry.first = entry.second = nullptr;
        }
    }
}

void PhysicsWorld::TellContacts()
{
    KeepNearestRayTouches();
    // By index: an answer may destroy geoms (ForgetGeom then clears their entries).
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        const PendingContact entry = m_pending[i];
        if (entry.ray) {
            if (entry.first) entry.ray->ReportTriangle(entry.triangle);
            continue;
        }
        if (!GeomUsable(entry.first) || !GeomUsable(entry.second)) continue;
        NetObject* owner1 = entry.first->owner;
        NetObject* owner2 = entry.second->owner;
        if (owner1) owner1->Touch(owner2, entry.position, entry.normal);
        // Both sides of a contact hear of it, even when the first answer switched a geom off (a
        // shot that strikes once disables itself, and the car it struck must still take the
        // hit); only a geom the answer destroyed ends the contact there.
        if (i >= m_pending.size()) break;
        const PendingContact& after = m_pending[i];
        if (!after.first || !after.second) continue;
        if (owner2) owner2->Touch(owner1, entry.position, entry.normal);
    }
    m_pending.clear();
}

void PhysicsWorld::ForgetGeom(const GeomData& data)
{
    for (PendingContact& entry : m_pending) {
        if (entry.first == &data || entry.second == &data) {
            entry.first = nullptr;
            entry.second = nullptr;
        }
    }
}

void PhysicsWorld::DebugDraw(const Vector3& eye, bool sort)
{
    if (m_debugDrawer) {
        DebugDraw(eye, sort, *m_debugDrawer);
        return;
    }
    // Looked up at every call: the graphics device may have been made again since the last.
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    if (graphics && graphics->GetDevice()) DebugDraw(eye, sort, graphics->GetPhysicsDebugDrawer());
}

namespace {

struct DebugShape {
    dGeomID geom;       // the geom in the space (a transform for a placed child)
    float distanceSquared;
};

void CollectGeoms(dSpaceID space, const Vector3& eye, std::vector<DebugShape>& out)
{
    const int count = dSpaceGetNumGeoms(space);
    for (int i = 0; i < count; ++i) {
        const dGeomID geom = dSpaceGetGeom(space, i);
        if (dGeomIsSpace(geom)) {
            CollectGeoms(reinterpret_cast<dSpaceID>(geom), eye, out);
            continue;
        }
        if (dGeomGetClass(geom) == dPlaneClass) continue;
        const Vector3 offset = odeconv::ToVector3(dGeomGetPosition(geom)) - eye;
        out.push_back({geom, offset.LengthSquared()});
    }
}

// The renderer's row-vector world matrix of a pose given as a column-vector rotation and a
// position, with each local axis scaled first.
Matrix4 WorldMatrix(const dReal* rotation, const dReal* position, float sx, float sy, float sz)
{
    const float scale[3] = {sx, sy, sz};
    Matrix4 m;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m(row, col) = static_cast<float>(rotation[col * 4 + row]) * scale[row];
        m(row, 3) = 0.0f;
    }
    m._41 = static_cast<float>(position[0]);
    m._42 = static_cast<float>(position[1]);
    m._43 = static_cast<float>(position[2]);
    m._44 = 1.0f;
    return m;
}

void DrawShape(DebugShapeDrawer& drawer, dGeomID shape, const dReal* rotation,
               const dReal* position, std::uint32_t colour)
{
    switch (dGeomGetClass(shape)) {
    case dSphereClass: {
        const float r = static_cast<float>(dGeomSphereGetRadius(shape));
        drawer.DrawUnitSphere(WorldMatrix(rotation, position, r, r, r), colour);
        break;
    }
    case dBoxClass: {
        dVector3 lengths;
        dGeomBoxGetLengths(shape, lengths);
        drawer.DrawUnitBox(WorldMatrix(rotation, position, static_cast<float>(lengths[0]),
                                       static_cast<float>(lengths[1]),
                                       static_cast<float>(lengths[2])),
                           colour);
        break;
    }
    case dRayClass: {
        const double length = std::min<double>(dGeomRayGetLength(shape), 1000.0);
        // Along the ray's own z axis, the third column of its rotation.
        const Vector3 from{static_cast<float>(position[0]), static_cast<float>(position[1]),
                           static_cast<float>(position[2])};
        const Vector3 axis{static_cast<float>(rotation[2]), static_cast<float>(rotation[6]),
                           static_cast<float>(rotation[10])};
        drawer.DrawLine(from, from + axis * static_cast<float>(length), colour);
        break;
    }
    default:
        break;  // triangle meshes are not drawn
    }
}

}  // namespace

void PhysicsWorld::DebugDraw(const Vector3& eye, bool sort, DebugShapeDrawer& drawer) const
{
    std::vector<DebugShape> shapes;
    CollectGeoms(m_space->GetId(), eye, shapes);
    if (sort) {
        StableSort(shapes, [](const DebugShape& a, const DebugShape& b) { return a.distanceSquared > b.distanceSquared; });
    }

    drawer.BeginShapes();
    for (const DebugShape& shape : shapes) {
        const dBodyID body = dGeomGetBody(shape.geom);
        const std::uint32_t colour = (body && !dBodyIsEnabled(body)) ? 0x80804040u : 0x8020C420u;
        const dReal* position = dGeomGetPosition(shape.geom);
        const dReal* rotation = dGeomGetRotation(shape.geom);
        if (dGeomGetClass(shape.geom) == dGeomTransformClass) {
            const dGeomID child = dGeomTransformGetGeom(shape.geom);
            if (!child) continue;
            // The child's offset and rotation within the transform's pose.
            dVector3 placed;
            dMultiply0_331(placed, rotation, dGeomGetPosition(child));
            for (int k = 0; k < 3; ++k) placed[k] += position[k];
            dMatrix3 turned;
            dMultiply0_333(turned, rotation, dGeomGetRotation(child));
            DrawShape(drawer, child, turned, placed, colour);
        } else {
            DrawShape(drawer, shape.geom, rotation, position, colour);
        }
    }
    drawer.EndShapes();
}
