#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "world/NetObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class BoxGeom;

// The homing rocket's eye: a box ahead of it that collects the ids of the entities found inside
// it (in contact order, duplicates kept, never emptied during the flight). It never collects the
// car that fired the rocket, anything that is not a crate, car, projectile or prop, anything on
// its way out of the game, or bullets. A sensor (type tag 5): projectiles fly through it.
class HomingVision : public NetObject {
public:
    HomingVision();
    ~HomingVision() override;

    HomingVision(const HomingVision&) = delete;
    HomingVision& operator=(const HomingVision&) = delete;

    // Empties the list, remembers the entity to ignore (by id) and makes the box of the three
    // lengths in the physics world's space, switched off. False (logged) without a world or for
    // lengths the box refuses.
    bool Attach(std::int32_t ignoreId, float lx, float ly, float lz);
    // Switched on: it meets shots and chassis.
    void Enable();
    void Disable();
    // Where the box sits and how it is turned (rotation in column-vector form).
    void Place(const Vector3& centre, const Matrix4& rotation);
    // Empties the list and destroys the box.
    void Detach();

    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override;

    const std::vector<std::int32_t>& GetIds() const { return m_ids; }
    BoxGeom* GetBox() const { return m_box.get(); }

private:
    std::vector<std::int32_t> m_ids;
    std::int32_t m_ignoreId = -1;
    std::unique_ptr<BoxGeom> m_box;
};
