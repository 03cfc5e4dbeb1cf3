/*
 * Checks which kinds of geom notice each other and which push each other. Each Role gives a shape
 * with its category and mask bits, and a table of pairs states the outcome. For each pair the
 * fixture makes two overlapping parties, steps the world once and looks at both results: the
 * contact joints, which push, and the contacts recorded by the owners, which only tell. A separate
 * test slides boxes over the level to show that the category also decides the friction.
 */
#include "PhysicsTestSupport.h"

#include "world/BoxGeom.h"
#include "world/CollisionCategory.h"
#include "world/RayGeom.h"
#include "world/RigidBody.h"
#include "world/SphereGeom.h"

#include <ode/ode.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

using physics_test::MakeFloor;
using physics_test::RecordingObject;

namespace {

// One party of a pair: a shape at the origin with the collision bits a geom of that role gets.
enum class Shape { Level, NavMesh, Box, Sphere, Ray };

// The category says what a geom is, the collide bits which categories it looks for. ODE considers
// a pair as soon as one side's mask has the other's category, so a missing bit on one side alone
// does not part them. The kind decides between solid and sensor; body and owner decide whether
// there is something to push and someone to tell.
struct Role {
    const char* name;
    Shape shape;
    CollisionBits category;
    CollisionBits collide;
    std::int32_t kind;
    bool body;
    bool owner;
};

// Neither mesh has an owner, so whoever touches one is told of a null other.
const Role Level{"level", Shape::Level, CatLevel, MaskLevel, GeomSolid, false, false};
const Role NavMesh{"nav mesh", Shape::NavMesh, CatNavMesh, MaskNavMesh, GeomSolid, false, false};
const Role Chassis{"chassis", Shape::Box, CatChassis, MaskChassis, GeomSolid, true, true};
const Role Wheel{"wheel", Shape::Sphere, CatWheel, MaskWheel, GeomSolid, true, true};
const Role Prop{"prop", Shape::Box, CatProp, MaskProp, GeomSolid, true, true};
const Role Crate{"crate", Shape::Box, CatCrate, MaskCrate, GeomSensor, false, true};
const Role Bullet{"bullet", Shape::Ray, CatShot, MaskBullet, GeomSensor, false, true};
const Role Rocket{"rocket", Shape::Box, CatShot, MaskProjectile, GeomSensor, false, true};
// Shares its category with the bullet and the rocket, but is solid and has a body: it bounces
// where those only report.
const Role Grenade{"grenade", Shape::Sphere, CatShot, MaskProjectile, GeomSolid, true, true};
const Role MineArmed{"armed mine", Shape::Box, CatMine, MaskMineArmed, GeomSensor, false, true};
const Role Explosion{"explosion", Shape::Sphere, CatExplosion, MaskExplosion, GeomSensor, false, true};
// Has a body but no owner: it is pushed by the level and nobody hears of it.
const Role Debris{"debris", Shape::Sphere, CatDebris, MaskDebris, GeomSolid, true, false};
const Role Checkpoint{"checkpoint", Shape::Box, CatCheckpoint, MaskCheckpoint, GeomSensor, false, true};
const Role CellRay{"cell ray", Shape::Ray, CatCellRay, MaskCellRay, GeomSolid, false, true};
const Role Vision{"vision box", Shape::Box, CatVision, MaskVision, GeomSensor, false, true};
const Role Cursor{"cursor", Shape::Box, CatCursor, MaskCursor, GeomSensor, false, true};

// TouchOnly means that owners are told but no contact joint is made, so nothing is pushed.
enum class Outcome { Nothing, TouchOnly, Joints };

struct Pair {
    Role a;
    Role b;
    Outcome outcome;
};

// GoogleTest finds this by its name and prints a failing pair with it, instead of the raw bytes.
void PrintTo(const Pair& pair, std::ostream* os) { *os << pair.a.name << " with " << pair.b.name; }

// Test names may hold only letters, digits and underscores, so spaces are replaced: level and nav
// mesh give level_nav_mesh.
std::string PrintPair(const testing::TestParamInfo<Pair>& info)
{
    std::string name = std::string(info.param.a.name) + "_" + info.param.b.name;
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

// The geom points at both the body and the owner. Being declared last, it is destroyed first and
// never outlives them.
struct Party {
    RecordingObject owner;
    RigidBody body;
    std::unique_ptr<Geom> geom;
};

class CollisionPairTest : public ::testing::TestWithParam<Pair> {
protected:
    // Builds one party on the heap, so the pointers the geom keeps to its body and owner stay good
    // when the unique_ptr is handed back.
    std::unique_ptr<Party> Make(const Role& role)
    {
        auto party = std::make_unique<Party>();
        Space* space = world.GetSpace();
        switch (role.shape) {
        case Shape::Level:
        case Shape::NavMesh:
            party->geom = MakeFloor(space, 10.0f);
            break;
        case Shape::Box: {
            auto box = std::make_unique<BoxGeom>();
            EXPECT_TRUE(box->Create(space, 1.0f, 1.0f, 1.0f));
            party->geom = std::move(box);
            break;
        }
        case Shape::Sphere: {
            auto sphere = std::make_unique<SphereGeom>();
            EXPECT_TRUE(sphere->Create(space, 0.5f));
            party->geom = std::move(sphere);
            break;
        }
        case Shape::Ray: {
            auto ray = std::make_unique<RayGeom>();
            EXPECT_TRUE(ray->Create(space));
            // Starts at y = 3 and runs 10 down to -7, at the x and z where the other shapes are
            // placed, so it passes through them and the floor.
            EXPECT_TRUE(ray->Set({0.2f, 3.0f, -0.1f}, {0, -1, 0}));
            EXPECT_TRUE(ray->SetLength(10.0f));
            party->geom = std::move(ray);
            break;
        }
        }
        // Set before the step, as the kind and owner have to be known when the contact is handled.
        party->geom->SetData(role.kind, role.owner ? &party->owner : nullptr);
        if (role.shape == Shape::Level) {
            // The level mesh's own bits, as its build sets them.
            EXPECT_EQ(dGeomGetCategoryBits(party->geom->GetId()), role.category);
            EXPECT_EQ(dGeomGetCollideBits(party->geom->GetId()), role.collide);
        } else {
            party->geom->SetCollisionBits(role.category, role.collide);
        }
        if (role.body) {
            EXPECT_TRUE(party->body.Create());
            // At height 0.2 a box of side 1 reaches from -0.3 to 0.7 and so cuts the floor at 0.
            // Two parties at the same place overlap fully.
            party->body.SetPosition({0.2f, 0.2f, -0.1f});
            // From here on the geom follows the body, so it needs no position of its own.
            party->geom->SetBody(&party->body);
        } else if (role.shape != Shape::Level && role.shape != Shape::NavMesh &&
                   role.shape != Shape::Ray) {
            // Only boxes and spheres without a body come here; the meshes and the ray already lie
            // where they should.
            party->geom->SetPosition({0.2f, 0.2f, -0.1f});
        }
        return party;
    }

    // The parties are locals of the test, so they are gone before the world is.
    PhysicsWorld world;
};

TEST_P(CollisionPairTest, MeetsAsTheCategoryTableSays)
{
    const Pair& pair = GetParam();
    auto a = Make(pair.a);
    auto b = Make(pair.b);
    world.StepFrame(16.0);

    // Two separate questions: were joints made, and was anyone told. Level with debris answers yes
    // to the first and no to the second, as neither side has an owner.
    const bool touched = !a->owner.contacts.empty() || !b->owner.contacts.empty();
    EXPECT_EQ(world.GetJointCount() > 0, pair.outcome == Outcome::Joints);
    EXPECT_EQ(touched, pair.outcome != Outcome::Nothing && (pair.a.owner || pair.b.owner));
    // Each owner is told once, of the other's owner (null for one without).
    if (pair.outcome != Outcome::Nothing) {
        if (pair.a.owner) {
            // Shapes that overlap can meet in several points, yet the owner must hear of the pair
            // once.
            ASSERT_EQ(a->owner.contacts.size(), 1u);
            EXPECT_EQ(a->owner.contacts[0].other, pair.b.owner ? &b->owner : nullptr);
        }
        if (pair.b.owner) {
            ASSERT_EQ(b->owner.contacts.size(), 1u);
            EXPECT_EQ(b->owner.contacts[0].other, pair.a.owner ? &a->owner : nullptr);
        }
    }
}

// PrintPair makes the test names, and GoogleTest refuses duplicates, so the same two roles may
// stand in the table only once in a given order.
INSTANTIATE_TEST_SUITE_P(
    Table, CollisionPairTest,
    ::testing::Values(
        // The level pushes every body that meets it and tells every owner.
        Pair{Level, Chassis, Outcome::Joints}, Pair{Level, Wheel, Outcome::Joints},
        Pair{Level, Prop, Outcome::Joints}, Pair{Level, Grenade, Outcome::Joints},
        Pair{Level, Debris, Outcome::Joints}, Pair{Level, Bullet, Outcome::TouchOnly},
        Pair{Level, Rocket, Outcome::TouchOnly}, Pair{Level, Crate, Outcome::TouchOnly},
        Pair{Level, MineArmed, Outcome::TouchOnly}, Pair{Level, Checkpoint, Outcome::TouchOnly},
        Pair{Level, Vision, Outcome::TouchOnly}, Pair{Level, Cursor, Outcome::TouchOnly},
        // The drop cursor falls through cars and crates onto the level.
        Pair{Cursor, Chassis, Outcome::Nothing}, Pair{Cursor, Wheel, Outcome::Nothing}, Pair{Cursor, Crate, Outcome::Nothing},
        // ... but never the navigation mesh or the rays that read it.
        Pair{Level, CellRay, Outcome::Nothing}, Pair{Level, NavMesh, Outcome::Nothing},
        Pair{NavMesh, CellRay, Outcome::TouchOnly}, Pair{NavMesh, Chassis, Outcome::Nothing},
        // Bodies against bodies.
        Pair{Chassis, Chassis, Outcome::Joints}, Pair{Chassis, Wheel, Outcome::Joints},
        Pair{Prop, Prop, Outcome::Joints}, Pair{Prop, Chassis, Outcome::Joints},
        Pair{Prop, Debris, Outcome::Nothing},
        Pair{Debris, Chassis, Outcome::Nothing}, Pair{Debris, Debris, Outcome::Nothing},
        // Sensors tell and never push.
        Pair{Bullet, Chassis, Outcome::TouchOnly}, Pair{Rocket, Prop, Outcome::TouchOnly},
        // A rocket meets a crate through the crate's mask alone.
        Pair{Rocket, Crate, Outcome::TouchOnly}, Pair{Crate, Crate, Outcome::Nothing},
        Pair{Explosion, Prop, Outcome::TouchOnly}, Pair{Explosion, Crate, Outcome::TouchOnly},
        Pair{Explosion, Wheel, Outcome::Nothing}, Pair{MineArmed, Chassis, Outcome::TouchOnly},
        Pair{Checkpoint, Wheel, Outcome::TouchOnly}, Pair{Checkpoint, Prop, Outcome::Nothing},
        Pair{Vision, Chassis, Outcome::TouchOnly}, Pair{Vision, Prop, Outcome::Nothing},
        Pair{CellRay, Chassis, Outcome::Nothing}),
    PrintPair);

TEST(CollisionCategoryTest, OnlyAWheelSlidesOnTheLevel)
{
    // The same flat box sliding on the level with the wheel's category alone (slip surface,
    // friction up to 1 x its weight) and with the chassis's or a mixed category (a friction
    // force of up to 4000 per contact, which holds it at once).
    PhysicsWorld world;
    world.SetGravity(0, -58.8f, 0);
    auto floor = MakeFloor(world.GetSpace());
    const CollisionBits categories[] = {CatWheel, CatChassis, CatWheel | CatChassis};
    RigidBody bodies[3];
    // Declared after the bodies they are attached to, so they are destroyed before them.
    BoxGeom boxes[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(bodies[i].Create());
        dMass mass;
        ASSERT_TRUE(RigidBody::BoxMass(mass, 1.0f, 4, 0.5f, 4));
        // Brings the total mass to 1, whatever the box's volume, so a force is equal to the
        // acceleration it gives.
        ASSERT_TRUE(RigidBody::ScaleMass(mass, 1.0f));
        ASSERT_TRUE(bodies[i].SetMass(mass));
        // The boxes stand at x = -10, 0 and 10, too far apart to meet. A height of 0.25 is half
        // their thickness, so they just rest on the floor.
        bodies[i].SetPosition({i * 10.0f - 10.0f, 0.25f, 0});
        ASSERT_TRUE(boxes[i].Create(world.GetSpace(), 4, 0.5f, 4));
        boxes[i].SetBody(&bodies[i]);
        // All three get the same mask; only the category differs, and so only it can explain a
        // difference in sliding.
        boxes[i].SetCollisionBits(categories[i], MaskChassis);
    }
    // Lets the boxes settle first, so that the push begins with steady contacts.
    for (int frame = 0; frame < 10; ++frame) world.StepFrame(16.0);
    for (RigidBody& body : bodies) body.SetLinearVelocity({3, 0, 0});
    for (int frame = 0; frame < 2; ++frame) world.StepFrame(16.0);

    // Friction of one times the weight slows the box by 58.8 x 0.016, about 0.94, in a frame.
    // After two frames some 1.1 of the 3 is left, above the limit of 0.8.
    EXPECT_GT(bodies[0].GetLinearVelocity().x, 0.8f);
    // A force of 4000 could take 64 off the speed of mass 1 in one frame, so a speed of 3 is gone
    // at once.
    EXPECT_LT(bodies[1].GetLinearVelocity().x, 0.1f);
    // The wheel's bit is not enough: with another category beside it the box grips like a chassis.
    EXPECT_LT(bodies[2].GetLinearVelocity().x, 0.1f);
}

}  // namespace
