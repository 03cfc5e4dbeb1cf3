#pragma once

#include "math/Serializable.h"
#include "math/Vector3.h"

#include <cstdint>

// Everything that takes part in the game world and its network traffic. The type tag tells the
// kinds apart (the AI's target filters, the projectiles' hit rules, the entity records); Touch is
// how the physics layer reports a contact. The base writes and reads nothing.
class NetObject : public Serializable {
public:
    enum Type : std::int32_t {
        TypeNone = -1,
        TypeCrate = 0,
        TypeVehicle = 1,
        TypeProjectile = 2,
        TypeProp = 3,
        TypeCheckpoint = 4,
        TypeSensor = 5,  // the vision box and the cell ray alike
        TypeItemDef = 6,
        TypeCursor = 7,  // the checkpoint editor's drop cursor
    };

    ~NetObject() override;

    // A contact with other (null for the level mesh and anything else without an owner) at a
    // world position with the contact normal. Called after the step's collision pass, so a
    // handler may create, move and destroy geoms and bodies.
    virtual void Touch(NetObject* other, const Vector3& position, const Vector3& normal) = 0;

    std::int32_t GetType() const { return m_type; }

protected:
    NetObject() = default;
    explicit NetObject(std::int32_t type) : m_type(type) {}
    NetObject(const NetObject&) = default;
    NetObject& operator=(const NetObject&) = default;

    void SetType(std::int32_t type) { m_type = type; }

private:
    std::int32_t m_type = TypeNone;
};
