#pragma once

#include "world/NetObject.h"
#include "world/RayGeom.h"

#include <cstdint>
#include <memory>

class BEntity;

// A short ray that learns which navigation cell lies below a point: it meets the navigation mesh
// only, and its hit triangle names the cell (-1 before any hit, and after a step that met none).
class CellSensor : public NetObject {
public:
    static constexpr float Length = 5.0f;

    CellSensor() : NetObject(TypeSensor) {}
    ~CellSensor() override;
    CellSensor(const CellSensor&) = delete;
    CellSensor& operator=(const CellSensor&) = delete;

    void Write(ByteStreamWriter&) override {}
    void Read(ByteStreamReader&) override {}
    void Touch(NetObject*, const Vector3&, const Vector3&) override {}

    // The ray in the physics world's space, pointing down from the origin. False (logged, no ray)
    // without a physics world.
    bool Attach(const BEntity* owner);
    void Detach();
    bool IsAttached() const { return m_ray && m_ray->GetId(); }

    // Refused (nothing changes) for a pose that is not finite or a zero direction. An aimed ray
    // takes part in the steps; Park takes it out (it then reports no cell).
    void Aim(const Vector3& origin, const Vector3& direction);
    void Park();
    // The triangle the ray met in the last step; -1 for none.
    std::int32_t GetHitTriangle() const { return m_ray ? m_ray->GetHitTriangle() : -1; }
    RayGeom* GetRay() const { return m_ray.get(); }

private:
    const BEntity* m_owner = nullptr;
    std::unique_ptr<RayGeom> m_ray;
};
