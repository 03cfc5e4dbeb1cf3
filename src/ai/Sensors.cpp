/*
 * Gives the computer drivers two senses in the physics world: a box that gathers the ids of
 * entities it touches, and a ray that can be aimed and parked. Attach must come first for either;
 * without a physics world it fails and the later calls do nothing. The box starts disabled:
 * VisionOnEvent enables it and posts the VisionOffEvent that ends the look, and Touch fills the
 * list in between. The ray starts enabled, and Aim wakes it again after Park.
 */
#include "ai/CellSensor.h"
#include "ai/VisionSensor.h"

#include "app/EventManager.h"
#include "app/Log.h"
#include "math/Matrix4.h"
#include "world/BEntity.h"
#include "world/CollisionCategory.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

#include <cmath>

namespace {

Space* WorldSpace()
{
    PhysicsWorld* world = PhysicsWorld::Instance();
    return world ? world->GetSpace() : nullptr;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// The vision box.

VisionSensor::~VisionSensor() { Detach(); }

// The old box and ids go before anything can fail, so a false return leaves the new owner set but
// no box.
bool VisionSensor::Attach(const BEntity* owner, float xLength, float yLength, float zLength)
{
    m_ids.clear();
    m_owner = owner;
    m_box.reset();
    Space* space = WorldSpace();
    if (!space) {
        qlog::Write("{VisionSensor::Attach} No physics world for the vision box\n");
        return false;
    }
    auto box = std::make_unique<BoxGeom>();
    if (!box->Create(space, xLength, yLength, zLength)) return false;
    box->SetData(GeomSensor, this);
    if (owner) {
        const Matrix4 rotation = owner->GetMatrix();
        // With the owner at the origin facing (0, 0, 1), the centre lands at (0, 0, 120), whatever
        // the box's lengths.
        box->SetPosition(owner->GetPosition() + owner->GetDirection() * AheadDistance);
        box->SetRotation(rotation);
    }
    box->Disable();
    m_box = std::move(box);
    return true;
}

void VisionSensor::Detach()
{
    m_ids.clear();
    m_box.reset();
}

// Keeps the ids of earlier looks: the list is emptied by Attach, Detach or through Ids(), not
// here.
void VisionSensor::Enable()
{
    if (m_box) m_box->SetCollisionBits(CatVision, MaskVision);
}

void VisionSensor::Disable()
{
    if (m_box) m_box->Disable();
}

bool VisionSensor::IsEnabled() const { return m_box && m_box->IsEnabled(); }

void VisionSensor::Place(const Vector3& centre, const Matrix4& rotation)
{
    if (!m_box || !Finite(centre)) return;
    m_box->SetPosition(centre);
    m_box->SetRotation(rotation);
}

void VisionSensor::Touch(NetObject* other, const Vector3&, const Vector3&)
{
    if (!other || other == m_owner) return;
    const std::int32_t type = other->GetType();
    // A range test, so it relies on the wanted types being numbered without a gap from TypeCrate
    // to TypeProp.
    if (type < TypeCrate || type > TypeProp) return;
    const auto* entity = dynamic_cast<const BEntity*>(other);
    if (!entity || entity->IsRemovalPending()) return;
    if (type == TypeProjectile) {
        const auto* shot = dynamic_cast<const ShotImpact*>(other);
        if (shot && shot->GetKind() == 0) return;  // bullets are not worth a look
    }
    m_ids.push_back(entity->GetId());
}

void VisionOnEvent::HandleEvent()
{
    const std::shared_ptr<VisionSensor> sensor = m_sensor.lock();
    if (!sensor) return;
    sensor->Enable();
    if (EventManager* events = EventManager::Instance()) events->Post(std::make_unique<VisionOffEvent>(m_sensor));
}

void VisionOffEvent::HandleEvent()
{
    if (const std::shared_ptr<VisionSensor> sensor = m_sensor.lock()) sensor->Disable();
}

// The cell ray.

CellSensor::~CellSensor() { Detach(); }

bool CellSensor::Attach(const BEntity* owner)
{
    m_owner = owner;
    m_ray.reset();
    Space* space = WorldSpace();
    if (!space) {
        qlog::Write("{CellSensor::Attach} No physics world for the cell ray\n");
        return false;
    }
    auto ray = std::make_unique<RayGeom>();
    if (!ray->Create(space)) return false;
    ray->SetClosestHit(true);
    ray->SetHitCallback({});
    ray->SetData(GeomSolid, this);
    ray->Set(ZeroVector, Vector3{0.0f, -1.0f, 0.0f});
    ray->SetLength(Length);
    ray->SetCollisionBits(CatCellRay, MaskCellRay);
    m_ray = std::move(ray);
    return true;
}

void CellSensor::Detach() { m_ray.reset(); }

// A refused origin or direction returns before the enabling, so a parked ray stays parked rather
// than waking on its old aim.
void CellSensor::Aim(const Vector3& origin, const Vector3& direction)
{
    if (!m_ray || !Finite(origin) || !m_ray->Set(origin, direction)) return;
    if (!m_ray->IsEnabled()) m_ray->SetCollisionBits(CatCellRay, MaskCellRay);
}

void CellSensor::Park()
{
    if (!m_ray) return;
    m_ray->Disable();
    m_ray->BeginMeshTest();
}
