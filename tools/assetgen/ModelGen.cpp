// The game's models, built from solids: the cars (also listed from the cars folder for the model
// chooser), the turret, the projectiles, the crates, the shield wall, the debris clod, the
// checkpoint arrow and the props that levels place.
//
// Conventions the game code relies on: +z is forward and +y up; a model's collision shapes and
// masses are boxes (and spheres) with sizes above 0; entity models are centred on their bounding
// volume, whose centre the entity code ignores; a car's shapes are placed so that their combined
// centre of mass (density one) is the model's origin, its first hardpoint is the turret mount,
// its first two wheels (sub-meshes) are the front, steering pair and its emitter points are the
// exhausts; a prop's pivot is the middle of its base, so it stands on the point a level gives.
#include "Generators.h"

#include "AssetNames.h"
#include "MeshBuilder.h"
#include "ModelWriter.h"
#include "Noise.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace assetgen;

constexpr float kPi = 3.14159265358979f;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kHeadlight = 0xFFFFF4D0u;
constexpr std::uint32_t kTaillight = 0xFFFF3A30u;

// Car materials, one per main-mesh group; wheels use the first three.
enum CarMaterial { kRubber = 0, kHub = 1, kMetal = 2, kPaint = 3, kWindow = 4 };

Frame Along(const Vector3& origin, const Vector3& axis)
{
    const Vector3 up = std::fabs(axis.y) > 0.9f ? UnitZ : UnitY;
    return Frame::Facing(origin, axis, up);
}

// Moves every point of the model by offset.
void Shift(ModelData& m, const Vector3& offset)
{
    for (MeshVertex& v : m.main.vertices)
        v.position += offset;
    for (ShapeData& s : m.shapes)
        s.centre += offset;
    for (SubMeshData& sub : m.subMeshes) {
        for (MeshVertex& v : sub.mesh.vertices)
            v.position += offset;
        sub.volume.centre += offset;
    }
    for (EmitterData& e : m.emitters)
        e.offset += offset;
    for (Vector3& h : m.hardpoints)
        h += offset;
    if (m.muzzle)
        *m.muzzle += offset;
    if (m.pivot)
        *m.pivot += offset;
}

Vector3 CentreOfMass(const std::vector<ShapeData>& shapes)
{
    Vector3 sum;
    float mass = 0.0f;
    for (const ShapeData& s : shapes) {
        sum += s.centre * s.Volume();
        mass += s.Volume();
    }
    return sum / mass;
}

// A tyre round the x axis with wheel faces on both sides and a hub nut on the outer one.
SubMeshData Wheel(const Vector3& centre, float radius, float width, float outerSide)
{
    SubMeshData sub;
    MeshBuilder b(sub.mesh);
    b.SetGroup(kRubber);
    b.SetUv(UvMode::PerFace);
    b.CylinderWithCaps(Along(centre, UnitX), radius, radius, width, 20, kHub, 6.0f);
    b.SetGroup(kMetal);
    b.SetUv(UvMode::World, 1.0f);
    b.Cylinder(Along(centre + Vector3{outerSide * (width * 0.5f + 0.06f), 0.0f, 0.0f}, UnitX), radius * 0.2f,
               radius * 0.16f, 0.12f, 8);
    sub.volume = ShapeData::Sphere(centre, radius);
    return sub;
}

void SpareWheel(MeshBuilder& b, const Frame& frame, float radius, float width)
{
    b.SetGroup(kRubber);
    b.SetUv(UvMode::PerFace);
    b.CylinderWithCaps(frame, radius, radius, width, 16, kHub, 5.0f);
}

enum class CarStyle { Sedan, Buggy, Pickup };

struct CarDesign {
    const char* name;
    const char* paint;
    CarStyle style;
    float length, width;           // the body above the wheels
    float bodyHeight;
    float floorHeight;             // the floor between the axles
    float wheelRadius, wheelWidth;
    float track;                   // wheel centre from the middle, along x
    float wheelbase;               // wheel centre from the middle, along z
    float wheelY;
    Vector3 cabin;                 // size; it sits on the body
    float cabinZ;
};

ModelData Car(const CarDesign& s)
{
    ModelData m;
    m.textures = {tex::kTyre, tex::kWheelHub, tex::kTrim, s.paint, tex::kGlass};

    // The collision shapes: the body over the wheels, the floor between the axles, the cabin.
    // None of them reaches into a wheel's sphere.
    const float bodyBottom = s.wheelY + s.wheelRadius + 0.05f;
    const float bodyY = bodyBottom + s.bodyHeight * 0.5f;
    const float bodyTop = bodyBottom + s.bodyHeight;
    const float floorLength = 2.0f * (s.wheelbase - s.wheelRadius - 0.1f);
    const Vector3 floorSize{s.width - 0.4f, s.floorHeight, floorLength};
    const float floorY = bodyBottom + 0.25f - s.floorHeight * 0.5f;
    const float cabinY = bodyTop + s.cabin.y * 0.5f;
    const float cabinTop = bodyTop + s.cabin.y;
    m.shapes.push_back(ShapeData::Box({0.0f, bodyY, 0.0f}, {s.width, s.bodyHeight, s.length}));
    m.shapes.push_back(ShapeData::Box({0.0f, floorY, 0.0f}, floorSize));
    m.shapes.push_back(ShapeData::Box({0.0f, cabinY, s.cabinZ}, s.cabin));

    // Wheels: front left, front right (the steering pair), then rear left, rear right.
    const float sides[2] = {-1.0f, 1.0f};
    for (float z : {s.wheelbase, -s.wheelbase}) {
        for (float side : sides)
            m.subMeshes.push_back(Wheel({side * s.track, s.wheelY, z}, s.wheelRadius, s.wheelWidth, side));
    }

    MeshBuilder b(m.main);
    const float halfL = s.length * 0.5f, halfW = s.width * 0.5f;
    auto paint = [&] { b.SetGroup(kPaint); b.SetUv(UvMode::World, 0.2f); b.SetColour(kWhite); };
    auto metal = [&] { b.SetGroup(kMetal); b.SetUv(UvMode::World, 0.5f); b.SetColour(kWhite); };
    auto rubber = [&] { b.SetGroup(kRubber); b.SetUv(UvMode::World, 0.5f); b.SetColour(kWhite); };
    auto glass = [&] { b.SetGroup(kWindow); b.SetUv(UvMode::PerFace); b.SetColour(kWhite); };

    // Shared by every style: the floor pan, the axles, the lights and the bumpers.
    paint();
    b.Box(Frame::At({0.0f, floorY, 0.0f}), floorSize - Vector3{0.1f, 0.0f, 0.0f});
    metal();
    for (float z : {s.wheelbase, -s.wheelbase}) {
        b.Cylinder(Along({0.0f, s.wheelY, z}, UnitX), 0.18f, 0.18f, 2.0f * s.track - s.wheelWidth, 8);
        for (float side : sides) {
            // A strut from the axle end up into the body.
            b.Box(Frame::At({side * (s.track - s.wheelWidth * 0.5f - 0.25f), (s.wheelY + bodyBottom) * 0.5f, z}),
                  {0.2f, bodyBottom - s.wheelY, 0.3f});
        }
    }
    b.SetColour(kTaillight);
    for (float side : sides)
        b.Box(Frame::At({side * (halfW - 0.7f), bodyY + 0.1f, -halfL - 0.04f}), {0.8f, 0.35f, 0.1f});
    rubber();
    const float bumperY = bodyBottom + 0.2f;
    std::vector<Vector3> exhausts;

    if (s.style == CarStyle::Sedan) {
        paint();
        b.TaperedBox(Frame::At({0.0f, bodyY, 0.0f}), {s.width, s.bodyHeight, s.length}, s.width - 0.2f,
                     s.length - 0.5f, 0.0f);
        const float hoodLength = halfL - (s.cabinZ + s.cabin.z * 0.5f) + 0.4f;
        const float hoodZ = halfL - hoodLength * 0.5f - 0.2f;
        b.TaperedBox(Frame::At({0.0f, bodyTop + 0.12f, hoodZ}), {s.width - 0.8f, 0.24f, hoodLength}, s.width - 1.2f,
                     hoodLength - 0.4f, 0.0f);
        const float roofDepth = s.cabin.z - 2.0f;
        b.Box(Frame::At({0.0f, cabinTop + 0.06f, s.cabinZ - 0.4f}), {s.cabin.x - 0.4f, 0.12f, roofDepth + 0.2f});
        glass();
        b.TaperedBox(Frame::At({0.0f, cabinY, s.cabinZ}), s.cabin, s.cabin.x - 0.5f, roofDepth, -0.4f);
        rubber();
        for (float side : sides)
            b.Box(Frame::At({0.0f, bumperY, side * (halfL + 0.2f)}), {s.width + 0.2f, 0.55f, 0.4f});
        metal();
        b.Box(Frame::At({0.0f, bodyY, halfL + 0.04f}), {s.width * 0.45f, s.bodyHeight * 0.55f, 0.1f});
        b.SetColour(kHeadlight);
        for (float side : sides)
            b.Box(Frame::At({side * (halfW - 0.75f), bodyY + 0.05f, halfL + 0.04f}), {0.9f, 0.4f, 0.1f});
        metal();
        for (float side : sides) {
            b.Cylinder(Along({side * 1.2f, bodyBottom + 0.05f, -halfL - 0.25f}, UnitZ), 0.17f, 0.17f, 0.9f, 10);
            exhausts.push_back({side * 1.2f, bodyBottom + 0.05f, -halfL - 0.75f});
        }
        SpareWheel(b, Along({0.0f, bodyTop + 0.2f, -halfL + 1.7f}, UnitY), 1.0f, 0.4f);
    } else if (s.style == CarStyle::Buggy) {
        paint();
        // A nose that slopes down to the front.
        b.TaperedBox(Frame::At({0.0f, bodyY, 0.0f}), {s.width, s.bodyHeight, s.length}, s.width - 0.6f,
                     s.length - 2.2f, -0.8f);
        // The roll cage round the cabin's volume, with a roof plate for the turret.
        metal();
        const float cx = s.cabin.x * 0.5f - 0.15f, cz = s.cabin.z * 0.5f - 0.15f;
        for (float x : {-cx, cx}) {
            for (float z : {-cz, cz})
                b.Cylinder(Along({x, cabinY, s.cabinZ + z}, UnitY), 0.14f, 0.14f, s.cabin.y, 8);
            b.Cylinder(Along({x, cabinTop - 0.14f, s.cabinZ}, UnitZ), 0.14f, 0.14f, 2.0f * cz, 8);
        }
        for (float z : {-cz, cz})
            b.Cylinder(Along({0.0f, cabinTop - 0.14f, s.cabinZ + z}, UnitX), 0.14f, 0.14f, 2.0f * cx, 8);
        paint();
        b.Box(Frame::At({0.0f, cabinTop, s.cabinZ}), {s.cabin.x, 0.1f, s.cabin.z});
        rubber();
        b.Box(Frame::At({0.0f, bodyTop + 0.45f, s.cabinZ - 0.4f}), {1.6f, 0.9f, 1.2f});
        b.Box(Frame::At({0.0f, bodyTop + 1.2f, s.cabinZ - 1.1f}), {1.6f, 1.5f, 0.3f});
        for (float side : sides)
            b.Box(Frame::At({0.0f, bumperY, side * (halfL + 0.15f)}), {s.width * 0.8f, 0.4f, 0.3f});
        glass();
        b.TaperedBox(Frame::At({0.0f, bodyTop + 0.7f, s.cabinZ + cz - 0.2f}), {s.cabin.x - 0.5f, 1.4f, 0.5f},
                     s.cabin.x - 0.5f, 0.08f, -0.2f);
        metal();
        b.SetColour(kHeadlight);
        for (float side : sides)
            b.Cylinder(Along({side * 0.8f, cabinTop - 0.45f, s.cabinZ + cz + 0.15f}, UnitZ), 0.22f, 0.3f, 0.3f, 10);
        metal();
        for (float side : sides) {
            b.Cylinder(Along({side * 1.3f, bodyTop + 0.8f, -halfL + 0.8f}, UnitY), 0.2f, 0.2f, 1.6f, 10);
            exhausts.push_back({side * 1.3f, bodyTop + 1.65f, -halfL + 0.8f});
        }
        SpareWheel(b, Along({0.0f, bodyTop + 1.05f, s.cabinZ - s.cabin.z * 0.5f - 0.8f}, UnitZ), 1.0f, 0.45f);
    } else {
        paint();
        b.TaperedBox(Frame::At({0.0f, bodyY, 0.0f}), {s.width, s.bodyHeight, s.length}, s.width - 0.1f,
                     s.length - 0.3f, 0.0f);
        const float cabinFront = s.cabinZ + s.cabin.z * 0.5f;
        const float cabinBack = s.cabinZ - s.cabin.z * 0.5f;
        const float hoodLength = halfL - cabinFront;
        b.TaperedBox(Frame::At({0.0f, bodyTop + 0.3f, cabinFront + hoodLength * 0.5f}),
                     {s.width - 0.4f, 0.6f, hoodLength}, s.width - 0.8f, hoodLength - 0.3f, -0.1f);
        b.Box(Frame::At({0.0f, cabinTop + 0.06f, s.cabinZ - 0.3f}), {s.cabin.x - 0.3f, 0.12f, s.cabin.z - 0.8f});
        // The load bed: its sides and the tailgate.
        const float bedLength = cabinBack + halfL;
        const float bedZ = (cabinBack - halfL) * 0.5f;
        for (float side : sides)
            b.Box(Frame::At({side * (halfW - 0.15f), bodyTop + 0.5f, bedZ}), {0.3f, 1.0f, bedLength});
        b.Box(Frame::At({0.0f, bodyTop + 0.5f, -halfL + 0.15f}), {s.width - 0.6f, 1.0f, 0.3f});
        glass();
        b.TaperedBox(Frame::At({0.0f, cabinY, s.cabinZ}), s.cabin, s.cabin.x - 0.4f, s.cabin.z - 0.8f, -0.3f);
        rubber();
        for (float side : sides)
            b.Box(Frame::At({0.0f, bumperY, side * (halfL + 0.2f)}), {s.width + 0.2f, 0.6f, 0.4f});
        metal();
        b.Box(Frame::At({0.0f, bodyY + 0.1f, halfL + 0.04f}), {s.width * 0.55f, s.bodyHeight * 0.7f, 0.1f});
        b.SetColour(kHeadlight);
        for (float side : sides)
            b.Box(Frame::At({side * (halfW - 0.7f), bodyY + 0.15f, halfL + 0.04f}), {0.9f, 0.45f, 0.1f});
        metal();
        for (float side : sides) {
            b.Cylinder(Along({side * 1.5f, bodyBottom + 0.05f, -halfL - 0.25f}, UnitZ), 0.2f, 0.2f, 0.9f, 10);
            exhausts.push_back({side * 1.5f, bodyBottom + 0.05f, -halfL - 0.75f});
        }
        SpareWheel(b, Along({0.0f, bodyTop + 0.2f, bedZ}, UnitY), 1.1f, 0.4f);
    }

    // The turret mount: a plate on the roof, the hardpoint on top of it.
    metal();
    const float roofTop = cabinTop + (s.style == CarStyle::Buggy ? 0.05f : 0.12f);
    const float mountZ = s.style == CarStyle::Buggy ? s.cabinZ : s.cabinZ - 0.3f;
    b.Cylinder(Along({0.0f, roofTop + 0.08f, mountZ}, UnitY), 0.7f, 0.7f, 0.16f, 16);
    m.hardpoints.push_back({0.0f, roofTop + 0.16f, mountZ});

    // Exhaust smoke; the nitro's sparks come out of the same points.
    for (const Vector3& tip : exhausts) {
        EmitterData e;
        e.kind = 0;
        e.speedMin = 0.002f;
        e.speedRange = 0.002f;
        e.spread = 0.3f;
        e.interval = 120.0f;
        e.life = 700.0f;
        e.offset = tip;
        e.direction = s.style == CarStyle::Buggy ? Vector3{0.0f, 1.0f, -0.3f} : Vector3{0.0f, 0.25f, -1.0f};
        m.emitters.push_back(e);
    }

    Shift(m, -CentreOfMass(m.shapes));
    return m;
}

// The caddy is the computer drivers' car: its centre rides about 2.3 above the road, so the
// drivers' downward cell ray (3 below the centre) finds the road under it, with wheels small
// enough for that and a deep floor pan; its wide track keeps it on its wheels when it leans on
// another car in the bunch.
const CarDesign kCars[] = {
    {"caddy", tex::kCaddyPaint, CarStyle::Sedan, 13.0f, 5.4f, 1.05f, 1.75f, 1.05f, 1.0f, 2.7f, 4.0f, -0.9f,
     {4.4f, 1.5f, 5.6f}, -0.8f},
    {"buggy", tex::kBuggyPaint, CarStyle::Buggy, 11.0f, 4.4f, 0.9f, 1.2f, 1.45f, 1.2f, 2.6f, 3.5f, -0.9f,
     {3.6f, 2.0f, 4.4f}, -0.6f},
    {"pickup", tex::kPickupPaint, CarStyle::Pickup, 15.0f, 5.4f, 1.2f, 1.4f, 1.5f, 1.1f, 2.45f, 4.8f, -1.0f,
     {5.0f, 2.0f, 4.6f}, 2.4f},
};

// The gun turret every car carries: mounted at its origin, aimed along +z.
ModelData Turret()
{
    ModelData m;
    m.textures = {tex::kTurret, tex::kTrim};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::World, 0.5f);
    b.Cylinder(Along({0.0f, 0.15f, 0.0f}, UnitY), 0.9f, 0.85f, 0.3f, 16);
    b.TaperedBox(Frame::At({0.0f, 0.65f, 0.1f}), {1.6f, 0.7f, 2.0f}, 1.3f, 1.5f, 0.1f);
    b.SetGroup(1);
    b.SetUv(UvMode::World, 1.0f);
    b.Cylinder(Along({0.0f, 0.65f, 2.1f}, UnitZ), 0.18f, 0.18f, 2.6f, 10);
    b.Cylinder(Along({0.0f, 0.65f, 3.5f}, UnitZ), 0.28f, 0.28f, 0.3f, 10);
    m.shapes.push_back(ShapeData::Box({0.0f, 0.5f, 1.2f}, {1.8f, 1.0f, 4.2f}));
    m.muzzle = Vector3{0.0f, 0.65f, 3.7f};
    return m;
}

// A rocket along +z: body, nose cone, nozzle and four fins. The texture is three bands: fins and
// nozzle at the bottom, the body in the middle, the nose at the top.
ModelData Rocket(const char* texture, float scale)
{
    ModelData m;
    m.textures = {texture};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    const float r = 0.25f * scale;
    b.SetUvRect(0.0f, 0.25f, 1.0f, 0.75f);
    b.Cylinder(Along({0.0f, 0.0f, -0.1f * scale}, UnitZ), r, r, 2.2f * scale, 12);
    b.SetUvRect(0.0f, 0.75f, 1.0f, 1.0f);
    b.Cylinder(Along({0.0f, 0.0f, 1.4f * scale}, UnitZ), r, 0.0f, 0.8f * scale, 12);
    b.SetUvRect(0.0f, 0.0f, 1.0f, 0.25f);
    b.Cylinder(Along({0.0f, 0.0f, -1.32f * scale}, UnitZ), 0.8f * r, 0.64f * r, 0.24f * scale, 10);
    for (int k = 0; k < 4; ++k) {
        const float a = kPi * 0.25f + kPi * 0.5f * static_cast<float>(k);
        const Vector3 radial{std::cos(a), std::sin(a), 0.0f};
        b.TaperedBox(Frame::Facing(radial * (r + 0.18f * scale) + Vector3{0.0f, 0.0f, -0.85f * scale}, UnitZ, radial),
                     {0.05f * scale, 0.4f * scale, 0.7f * scale}, 0.05f * scale, 0.3f * scale, -0.2f * scale);
    }
    m.shapes.push_back(ShapeData::Box({}, {0.8f * scale, 0.8f * scale, 3.2f * scale}));
    return m;
}

ModelData Grenade()
{
    ModelData m;
    m.textures = {tex::kGrenade, tex::kTrim};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::PerFace);
    b.Sphere(Frame::At({0.0f, -0.05f, 0.0f}), {0.42f, 0.45f, 0.42f}, 10, 14);
    b.SetGroup(1);
    b.SetUv(UvMode::World, 2.0f);
    b.Cylinder(Along({0.0f, 0.45f, 0.0f}, UnitY), 0.14f, 0.14f, 0.22f, 10);
    b.Box(Frame::At({0.2f, 0.33f, 0.0f}), {0.08f, 0.5f, 0.16f});
    b.Cylinder(Along({-0.19f, 0.5f, 0.0f}, UnitX), 0.1f, 0.1f, 0.04f, 8);
    m.shapes.push_back(ShapeData::Sphere({}, 0.5f));
    return m;
}

// A proximity mine: a flat disc with a pressure dome and prongs. Its bounding volume is a sphere,
// which the armed mine grows.
ModelData Mine()
{
    ModelData m;
    m.textures = {tex::kMine, tex::kTrim};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::PerFace);
    b.CylinderWithCaps(Along({}, UnitY), 0.8f, 0.72f, 0.3f, 20, 0);
    b.SetGroup(1);
    b.SetUv(UvMode::PerFace);
    b.Sphere(Frame::At({0.0f, 0.15f, 0.0f}), {0.32f, 0.2f, 0.32f}, 6, 12);
    b.SetUv(UvMode::World, 2.0f);
    for (int k = 0; k < 6; ++k) {
        const float a = kPi / 3.0f * static_cast<float>(k);
        b.Cylinder(Along({0.5f * std::cos(a), 0.22f, 0.5f * std::sin(a)}, UnitY), 0.05f, 0.02f, 0.16f, 6);
    }
    m.shapes.push_back(ShapeData::Sphere({}, 0.8f));
    return m;
}

// A crate: each face shows the whole texture.
ModelData Crate(const char* texture, float size)
{
    ModelData m;
    m.textures = {texture};
    m.stripLists = true;
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::PerFace);
    b.Box(Frame::At({}), {size, size, size});
    m.shapes.push_back(ShapeData::Box({}, {size, size, size}));
    return m;
}

// The shield wall: long along +z, which the item turns across the car's path. Its pivot keeps its
// foot near the ground when it is placed at a car's centre; sparks crackle at its top corners.
ModelData Wall()
{
    ModelData m;
    m.textures = {tex::kWall};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::World, 0.25f);
    const Vector3 size{1.0f, 6.0f, 20.0f};
    b.Box(Frame::At({}), size);
    m.shapes.push_back(ShapeData::Box({}, size));
    m.pivot = Vector3{0.0f, -1.5f, 0.0f};
    for (float z : {-10.0f, 10.0f}) {
        EmitterData e;
        e.kind = 3;
        e.speedMin = 0.004f;
        e.speedRange = 0.004f;
        e.spread = 1.0f;
        e.interval = 60.0f;
        e.life = 300.0f;
        e.offset = {0.0f, 3.0f, z};
        e.direction = UnitY;
        m.emitters.push_back(e);
    }
    return m;
}

// A clod of earth thrown up where a shot hits the ground.
ModelData Dirt()
{
    ModelData m;
    m.textures = {tex::kDirt};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::PerFace);
    b.Sphere(Frame::At({}), {0.7f, 0.55f, 0.65f}, 5, 8);
    b.Displace(0, {}, [](const Vector3& p) {
        const auto qx = static_cast<std::int32_t>(std::lround(p.x * 1000.0f));
        const auto qy = static_cast<std::int32_t>(std::lround(p.y * 1000.0f));
        const auto qz = static_cast<std::int32_t>(std::lround(p.z * 1000.0f));
        return (Hash2(qx + 7919 * qy, qz, 77u) - 0.5f) * 0.5f;
    });
    m.shapes.push_back(ShapeData::Sphere({}, 0.7f));
    return m;
}

// The arrow over the race's current checkpoint, pointing along +z.
ModelData CheckpointArrow()
{
    ModelData m;
    m.textures = {tex::kArrow};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::World, 0.25f);
    b.Box(Frame::At({0.0f, 0.0f, -1.2f}), {1.2f, 0.9f, 3.6f});
    std::array<Vector3, 8> head;
    for (int k = 0; k < 8; ++k) {
        const bool px = k & 1, py = k & 2, pz = k & 4;
        const float y = py ? 0.45f : -0.45f;
        head[k] = pz ? Vector3{0.0f, y, 3.4f} : Vector3{px ? 2.0f : -2.0f, y, 0.6f};
    }
    b.Hexahedron(head);
    m.shapes.push_back(ShapeData::Box({0.0f, 0.0f, 0.2f}, {4.0f, 0.9f, 6.4f}));
    return m;
}

// A steel drum with two rolling hoops, painted by its texture.
ModelData Barrel(const char* texture)
{
    ModelData m;
    m.textures = {texture, tex::kTrim};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::PerFace);
    b.CylinderWithCaps(Along({}, UnitY), 1.1f, 1.1f, 3.2f, 18, 1);
    b.SetGroup(1);
    b.SetUv(UvMode::World, 1.0f);
    for (float y : {-0.6f, 0.6f})
        b.Cylinder(Along({0.0f, y, 0.0f}, UnitY), 1.16f, 1.16f, 0.15f, 18);
    m.shapes.push_back(ShapeData::Box({}, {2.2f, 3.2f, 2.2f}));
    m.pivot = Vector3{0.0f, -1.6f, 0.0f};
    return m;
}

ModelData WoodBox()
{
    ModelData m;
    m.textures = {tex::kWoodBox};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::PerFace);
    const Vector3 size{4.0f, 2.5f, 3.0f};
    b.Box(Frame::At({}), size);
    m.shapes.push_back(ShapeData::Box({}, size));
    m.pivot = Vector3{0.0f, -1.25f, 0.0f};
    return m;
}

// A stone column: square foot and head, round shaft.
ModelData Pillar()
{
    ModelData m;
    m.textures = {tex::kPillar};
    MeshBuilder b(m.main);
    b.SetGroup(0);
    b.SetUv(UvMode::World, 0.25f);
    b.Box(Frame::At({0.0f, -4.6f, 0.0f}), {3.2f, 0.8f, 3.2f});
    b.Box(Frame::At({0.0f, 4.6f, 0.0f}), {3.2f, 0.8f, 3.2f});
    b.Cylinder(Along({}, UnitY), 1.2f, 1.05f, 8.4f, 16, true, 2.0f);
    m.shapes.push_back(ShapeData::Box({}, {3.2f, 10.0f, 3.2f}));
    m.pivot = Vector3{0.0f, -5.0f, 0.0f};
    return m;
}

}  // namespace

bool GenerateModels(const std::string& dataDir)
{
    const std::string folder = dataDir + "/Models/";
    bool ok = true;
    auto save = [&](const std::string& name, const ModelData& model) {
        if (!ModelWriter::Write(folder + name + ".mdl", model)) {
            std::fprintf(stderr, "assetgen: model %s not written\n", name.c_str());
            ok = false;
        }
    };

    // Cars load by name from the models folder; the chooser lists the cars folder.
    for (const CarDesign& design : kCars) {
        const ModelData car = Car(design);
        save(design.name, car);
        save(std::string("cars/") + design.name, car);
    }
    save("turret", Turret());
    save("rocket", Rocket(tex::kRocket, 1.0f));
    save("small_rocket", Rocket(tex::kStinger, 0.65f));
    save("grenade", Grenade());
    save("mine", Mine());
    save("crate", Crate(tex::kCrate, 2.0f));
    save("RedCrate", Crate(tex::kRedCrate, 2.0f));
    save("BlueCrate", Crate(tex::kBlueCrate, 2.0f));
    save("wall", Wall());
    save("dirt", Dirt());
    save("checkpointarrow", CheckpointArrow());
    save("barrel", Barrel(tex::kBarrel));
    save("fuelbarrel", Barrel(tex::kFuelBarrel));
    save("woodbox", WoodBox());
    save("pillar", Pillar());
    return ok;
}
