#pragma once

#include "world/LevelTriMeshGeom.h"
#include "world/NetObject.h"
#include "world/PhysicsWorld.h"
#include "world/Space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace physics_test {

// A game object that remembers every contact it is told of, and can answer one.
class RecordingObject : public NetObject {
public:
    struct Contact {
        NetObject* other;
        Vector3 position;
        Vector3 normal;
    };

    explicit RecordingObject(std::int32_t type = TypeProp) : NetObject(type) {}

    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override
    {
        contacts.push_back({other, position, normal});
        if (onTouch) onTouch(other);
    }

    std::vector<Contact> contacts;
    std::function<void(NetObject*)> onTouch;
};

// A square floor of two triangles at height y, from -half to half in x and z, facing up.
// Triangle 0 covers the corner x > z, triangle 1 the corner x < z.
inline std::unique_ptr<LevelTriMeshGeom> MakeFloor(Space* space, float half = 50.0f,
                                                   float y = 0.0f)
{
    const float vertices[] = {-half, y, -half, half, y, -half, half, y, half, -half, y, half};
    auto floor = std::make_unique<LevelTriMeshGeom>();
    EXPECT_TRUE(floor->Build(space, vertices, 12, 4, {0, 2, 1, 0, 3, 2}));
    return floor;
}

// Runs f with standard output captured (the log goes there) and returns what was written.
inline std::string CaptureLog(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace physics_test
