/*
 * Measures how far away a mesh lies along one ray: Aim stores the ray, a later Cast runs it, and
 * contacts arriving through Touch reach OnHit, which keeps the nearest.
 */
#include "render/CameraRayProbe.h"

#include <cmath>

#include "world/CollideGeoms.h"
#include "world/CollisionCategory.h"
#include "world/OdeLibrary.h"

namespace {

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

CameraRayProbe& CameraRayProbe::Shared()
{
    // The library is brought up first so that it is closed after the probe's ray is destroyed.
    OdeLibrary::EnsureInitialised();
    static CameraRayProbe probe;
    return probe;
}

CameraRayProbe::CameraRayProbe() : NetObject(TypeSensor) {}

bool CameraRayProbe::EnsureRay()
{
    // The ray is made by the first cast that needs it; a failed creation is tried again at the
    // next.
    if (m_ray.GetId()) return true;
    if (!m_ray.Create(nullptr)) return false;
    m_ray.SetLength(kLength);
    m_ray.SetClosestHit(true);
    m_ray.SetData(GeomSensor, this);
    m_ray.SetCollisionBits(CatShot, MaskCameraRay);
    return true;
}

void CameraRayProbe::Aim(const Vector3& origin, const Vector3& direction)
{
    // A NaN, infinite or nearly zero input disarms the probe: Cast returns kNoHit until a valid
    // Aim.
    m_aimed = IsFinite(origin) && IsFinite(direction) && direction.LengthSquared() > 1e-12f;
    if (!m_aimed) return;
    m_origin = origin;
    m_direction = direction;
}

float CameraRayProbe::Cast(Geom* mesh)
{
    // Reset first, because OnHit can only lower the value.
    m_hit = kNoHit;
    if (!mesh || !m_aimed || !EnsureRay()) return m_hit;
    if (!m_ray.Set(m_origin, m_direction)) return m_hit;
    CollideGeoms(m_ray, *mesh);
    return m_hit;
}

void CameraRayProbe::Touch(NetObject*, const Vector3& position, const Vector3&)
{
    OnHit(position);
}

void CameraRayProbe::OnHit(const Vector3& position)
{
    const float distance = Length(position - m_origin);
    if (std::isfinite(distance) && distance < m_hit) m_hit = distance;
}
