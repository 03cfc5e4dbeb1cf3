#pragma once

#include "math/ByteStreamWriter.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "world/BEntity.h"
#include "world/EntityManager.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace entity_test {

// Small stand-ins for the game's entity kinds: they release themselves into the manager's pool
// of their own type and write down what is done to them.
struct Journal {
    std::vector<std::int32_t> updated;        // ids, in call order
    std::vector<std::int32_t> updatedRemote;  // ids, in call order
    std::vector<std::int32_t> drawn;          // ids, in call order
    std::vector<std::int32_t> released;       // ids, in release order
    std::vector<std::int32_t> spawned;        // ids at spawn time (not mapped yet: NoId)
    int destroyed = 0;
};

inline Journal& TheJournal()
{
    static Journal journal;
    return journal;
}

template <std::int32_t Tag>
class TestEntity : public BEntity {
public:
    TestEntity() : BEntity(Tag) {}
    // Stands in for a kind whose construction fails (a model or sound it cannot do without).
    explicit TestEntity(bool failToBuild) : BEntity(Tag)
    {
        if (failToBuild) throw std::runtime_error("cannot build");
    }
    ~TestEntity() override { ++TheJournal().destroyed; }

    void Touch(NetObject*, const Vector3&, const Vector3&) override {}
    Vector3 GetVelocity() const override { return {}; }
    void SetMatrix(const Matrix4& matrix) override
    {
        ++setMatrixCalls;
        BEntity::SetMatrix(matrix);
    }
    void Draw() override { TheJournal().drawn.push_back(GetId()); }
    void Release() override
    {
        TheJournal().released.push_back(GetId());
        EntityManager::Instance()->Delete(this);
    }
    void Update() override
    {
        TheJournal().updated.push_back(GetId());
        if (onUpdate) onUpdate();
    }
    void UpdateRemote() override { TheJournal().updatedRemote.push_back(GetId()); }
    void CopyFrom(BEntity& other) override { other.Release(); }
    bool Spawn() override
    {
        TheJournal().spawned.push_back(GetId());
        return true;
    }
    void Cleanup() override {}

    int setMatrixCalls = 0;
    std::function<void()> onUpdate;
};

using TestCrate = TestEntity<NetObject::TypeCrate>;
using TestVehicle = TestEntity<NetObject::TypeVehicle>;
using TestProjectile = TestEntity<NetObject::TypeProjectile>;
using TestProp = TestEntity<NetObject::TypeProp>;

// One body-state record as a live body writes it.
inline void WriteBodyState(ByteStreamWriter& writer, const Vector3& position,
                           const Quaternion& orientation, const Vector3& angular,
                           const Vector3& linear)
{
    WriteVector3(writer, position);
    WriteQuaternion(writer, orientation);
    WriteVector3(writer, angular);
    WriteVector3(writer, linear);
}

// A recognisable record numbered n.
inline void WriteNumberedBodyState(ByteStreamWriter& writer, float n)
{
    WriteBodyState(writer, {n, n + 0.5f, -n}, Quaternion(1, 0, 0, 0), {0, n, 0}, {n, 0, 0});
}

}  // namespace entity_test
