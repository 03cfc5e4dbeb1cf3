#pragma once

// Category and collide bits of every geom the game makes. A pair of geoms is tested when the
// category of either meets the collide mask of the other.
using CollisionBits = unsigned long;

inline constexpr CollisionBits AllCollisionBits = ~0ul;

enum CollisionCategory : CollisionBits {
    CatLevel = 1,
    CatProp = 2,
    CatShot = 4,
    CatMine = 8,
    CatExplosion = 16,
    CatChassis = 32,
    CatWheel = 64,
    CatDebris = 128,
    CatCheckpoint = 256,
    CatCrate = 512,
    // 1024 is carried by no geom; the masks of props and flying shots name it.
    CatNavMesh = 2048,
    CatCellRay = 4096,
    CatVision = 8192,
    // The checkpoint editor's drop cursor: a bit of its own, which no car, crate or shot meets.
    CatCursor = 16384,
};

// The collide masks that go with the categories.
inline constexpr CollisionBits Bit1024 = 1024;

// The level meets everything except the navigation mesh and the rays that read it: a cell ray
// that hit the level would report a level triangle as a navigation cell, and testing the level
// against the navigation mesh every step finds nothing anyone is told of.
inline constexpr CollisionBits MaskLevel = AllCollisionBits & ~CollisionBits{CatNavMesh | CatCellRay};
inline constexpr CollisionBits MaskProp =
    CatLevel | CatProp | CatShot | CatExplosion | CatChassis | CatWheel | Bit1024;  // 1143
inline constexpr CollisionBits MaskBullet = CatLevel | CatShot | CatChassis | CatWheel;  // 101
inline constexpr CollisionBits MaskProjectile = MaskBullet | Bit1024;                  // 1125
inline constexpr CollisionBits MaskCameraRay = CatLevel;                               // 1
inline constexpr CollisionBits MaskMineLaunched = MaskProp;                            // 1143
inline constexpr CollisionBits MaskMineArmed = CatExplosion | CatChassis | CatWheel;   // 112
inline constexpr CollisionBits MaskExplosion = CatProp | CatMine | CatChassis;         // 42
inline constexpr CollisionBits MaskChassis = CatLevel | CatChassis | CatWheel;         // 97
inline constexpr CollisionBits MaskWheel = MaskChassis;                                // 97
inline constexpr CollisionBits MaskDebris = CatLevel;                                  // 1
inline constexpr CollisionBits MaskCheckpoint = CatChassis | CatWheel;                 // 96
inline constexpr CollisionBits MaskCrate = CatShot | CatExplosion | CatChassis | CatWheel;  // 116
inline constexpr CollisionBits MaskNavMesh = CatCellRay;                               // 4096
inline constexpr CollisionBits MaskCellRay = CatNavMesh;                               // 2048
inline constexpr CollisionBits MaskVision = CatShot | CatChassis;                      // 36
// The checkpoint editor's drop cursor meets only the level.
inline constexpr CollisionBits MaskCursor = CatLevel;

static_assert(MaskProp == 1143 && MaskBullet == 101 && MaskProjectile == 1125);
static_assert(MaskMineArmed == 112 && MaskExplosion == 42 && MaskChassis == 97);
static_assert(MaskCheckpoint == 96 && MaskCrate == 116 && MaskVision == 36);
