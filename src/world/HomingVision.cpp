/*
 * Keeps a sensor box in the physics space and records the ids of entities reported through Touch.
 * Attach must succeed before Enable, Disable or Place have an effect, since each does nothing
 * without a box. Touch filters each contact and stores ids, not pointers, so the list holds no
 * reference to an entity that is later removed.
 */
#include "world/HomingVision.h"

#include "app/Log.h"
#include "world/BoxGeom.h"
#include "world/CollisionCategory.h"
#include "world/PhysicsWorld.h"
#include "world/Projectile.h"

HomingVision::HomingVision() : NetObject(TypeSensor) {}

HomingVision::~HomingVision() { Detach(); }

bool HomingVision::Attach(std::int32_t ignoreId, float lx, float ly, float lz)
{
    Detach();
    m_ignoreId = ignoreId;
    PhysicsWorld* world = PhysicsWorld::Instance();
    if (!world) {
        qlog::Write("<HomingVision::Attach>No physics world for the vision box.\n");
        return false;
    }
    auto box = std::make_unique<BoxGeom>();
    if (!box->Create(world->GetSpace(), lx, ly, lz)) return false;
    box->SetData(GeomSensor, this);
    box->Disable();
    // Kept only once creation has succeeded, so after a failed Attach m_box stays null.
    m_box = std::move(box);
    return true;
}

void HomingVision::Enable()
{
    if (m_box) m_box->SetCollisionBits(CatVision, MaskVision);
}

void HomingVision::Disable()
{
    if (m_box) m_box->Disable();
}

void HomingVision::Place(const Vector3& centre, const Matrix4& rotation)
{
    if (!m_box) return;
    m_box->SetPosition(centre);
    m_box->SetRotation(rotation);
}

void HomingVision::Detach()
{
    m_ids.clear();
    m_box.reset();
}

void HomingVision::Touch(NetObject* other, const Vector3&, const Vector3&)
{
    if (!other) return;
    const std::int32_t type = other->GetType();
    // A range test that relies on the order of the type values between TypeCrate and TypeProp.
    if (type < TypeCrate || type > TypeProp) return;
    const auto* entity = dynamic_cast<const BEntity*>(other);
    if (!entity || entity->GetId() == m_ignoreId || entity->IsRemovalPending()) return;
    if (const auto* shot = dynamic_cast<const Projectile*>(entity); shot && shot->GetKind() == KindBullet) return;
    m_ids.push_back(entity->GetId());
}
