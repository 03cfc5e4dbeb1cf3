#pragma once

#include "world/BEntity.h"

namespace testsupport {

// A world entity that does nothing of its own: it stands where it is put and moves only at the
// velocity a test gives it. Tests derive from it for the one behaviour they need.
class StillEntity : public BEntity {
public:
    explicit StillEntity(NetObject::Type type = NetObject::TypeProp) : BEntity(type) {}
    void Touch(NetObject*, const Vector3&, const Vector3&) override {}
    Vector3 GetVelocity() const override { return velocity; }
    void Draw() override {}
    void Release() override {}
    void Update() override {}
    void UpdateRemote() override {}
    void CopyFrom(BEntity&) override {}
    bool Spawn() override { return true; }
    void Cleanup() override {}

    Vector3 velocity;
};

}  // namespace testsupport
