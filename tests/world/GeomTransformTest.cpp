#include "PhysicsTestSupport.h"

#include "world/BoxGeom.h"
#include "world/CollideGeoms.h"
#include "world/GeomTransform.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"

#include <gtest/gtest.h>

#include <memory>

using physics_test::MakeFloor;
using physics_test::RecordingObject;

namespace {

// A sphere that says when it is deleted.
class WatchedSphere : public SphereGeom {
public:
    explicit WatchedSphere(bool& deleted) : m_deleted(deleted) {}
    ~WatchedSphere() override { m_deleted = true; }

private:
    bool& m_deleted;
};

TEST(GeomTransformTest, ContactsNameTheTransformAtTheChildsPlace)
{
    PhysicsWorld world;
    auto floor = MakeFloor(world.GetSpace());
    RecordingObject carrier, child;
    RigidBody body;
    ASSERT_TRUE(body.Create());
    body.SetPosition({0, 2, 0});
    // The body hangs 2 above the floor; its shape sits 1.7 below it and reaches into the floor.
    auto sphere = std::make_unique<SphereGeom>();
    ASSERT_TRUE(sphere->Create(nullptr, 0.5f));
    sphere->SetData(GeomSolid, &child);
    sphere->SetPosition({3, -1.7f, 0});
    GeomTransform transform;
    ASSERT_TRUE(transform.Create(world.GetSpace(), std::move(sphere)));
    transform.SetData(GeomSolid, &carrier);
    ASSERT_TRUE(transform.SetBody(&body));

    world.StepFrame(16);
    ASSERT_EQ(carrier.contacts.size(), 1u);
    EXPECT_TRUE(child.contacts.empty());
    EXPECT_NEAR(carrier.contacts[0].position.x, 3.0f, 1e-4f);
    EXPECT_GT(world.GetJointCount(), 0u);
    // Tested directly, too, the transform's owner is told.
    EXPECT_GT(CollideGeoms(transform, *floor), 0);
    EXPECT_EQ(carrier.contacts.size(), 2u);
    EXPECT_TRUE(child.contacts.empty());
}

TEST(GeomTransformTest, OwnedChildrenAreDeletedAndBorrowedOnesLeaveCleanly)
{
    PhysicsWorld world;
    bool firstDeleted = false, secondDeleted = false;
    GeomTransform transform;
    auto first = std::make_unique<WatchedSphere>(firstDeleted);
    ASSERT_TRUE(first->Create(nullptr, 1.0f));
    ASSERT_TRUE(transform.Create(world.GetSpace(), std::move(first)));
    EXPECT_TRUE(transform.OwnsGeom());

    auto second = std::make_unique<WatchedSphere>(secondDeleted);
    ASSERT_TRUE(second->Create(nullptr, 1.0f));
    ASSERT_TRUE(transform.SetGeom(std::move(second)));
    EXPECT_TRUE(firstDeleted);
    EXPECT_FALSE(secondDeleted);

    // A borrowed child that is destroyed first leaves the transform without a dangling child.
    {
        SphereGeom borrowed;
        ASSERT_TRUE(borrowed.Create(nullptr, 1.0f));
        ASSERT_TRUE(transform.SetGeom(&borrowed));
        EXPECT_TRUE(secondDeleted);
        EXPECT_TRUE(borrowed.IsInTransform());
        // A child of a transform carries no body of its own.
        RigidBody body;
        ASSERT_TRUE(body.Create());
        EXPECT_FALSE(borrowed.SetBody(&body));
    }
    EXPECT_EQ(transform.GetGeom(), nullptr);
    world.StepFrame(16);
}

}  // namespace
