// The box and sphere shapes the debug view draws: their size, their normals and the winding that
// makes every face a front face seen from outside.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/gfx/Mesh.h"

namespace {

using platform::gfx::Float3;
using platform::gfx::MeshGeometry;

Float3 Sub(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Float3 Cross(const Float3& a, const Float3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Float3& a) { return std::sqrt(Dot(a, a)); }

// Every index in range; every triangle wound clockwise seen from outside (left-handed: the edge
// cross product points along the vertices' normals); returns the total area.
float CheckTriangles(const MeshGeometry& g)
{
    EXPECT_EQ(g.indices.size() % 3, 0u);
    float area = 0.0f;
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3) {
        for (int k = 0; k < 3; ++k) EXPECT_LT(g.indices[i + k], g.vertices.size());
        const auto& a = g.vertices[g.indices[i]];
        const auto& b = g.vertices[g.indices[i + 1]];
        const auto& c = g.vertices[g.indices[i + 2]];
        const Float3 n = Cross(Sub(b.position, a.position), Sub(c.position, a.position));
        EXPECT_GT(Dot(n, a.normal), 0.0f) << "triangle " << i / 3 << " faces inwards";
        area += 0.5f * Length(n);
    }
    return area;
}

TEST(MeshGeometryTest, BoxHasSixOutwardFacesOfItsSize)
{
    const MeshGeometry g = platform::gfx::BoxGeometry(2.0f, 4.0f, 6.0f);
    ASSERT_EQ(g.vertices.size(), 24u);
    ASSERT_EQ(g.indices.size(), 36u);
    for (const auto& v : g.vertices) {
        EXPECT_FLOAT_EQ(std::fabs(v.position.x), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(v.position.y), 2.0f);
        EXPECT_FLOAT_EQ(std::fabs(v.position.z), 3.0f);
        EXPECT_FLOAT_EQ(Length(v.normal), 1.0f);
        // The normal is the axis of the face the vertex lies on.
        EXPECT_GT(Dot(v.normal, v.position), 0.0f);
    }
    EXPECT_NEAR(CheckTriangles(g), 2 * (2 * 4 + 4 * 6 + 2 * 6), 1e-3f);
}

TEST(MeshGeometryTest, SphereOfTheDebugViewHasItsRingsAndPoles)
{
    const MeshGeometry g = platform::gfx::SphereGeometry(1.5f, 10, 8);
    ASSERT_EQ(g.vertices.size(), 10u * 7u + 2u);
    ASSERT_EQ(g.indices.size(), 3u * 2u * 10u * 7u);
    EXPECT_FLOAT_EQ(g.vertices.front().position.z, 1.5f);
    EXPECT_FLOAT_EQ(g.vertices.back().position.z, -1.5f);
    for (const auto& v : g.vertices) {
        EXPECT_NEAR(Length(v.position), 1.5f, 1e-5f);
        EXPECT_NEAR(Length(v.normal), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(v.normal, v.position), 1.5f, 1e-5f);
    }
    // Closed, and somewhat smaller than the true sphere it approximates.
    const float area = CheckTriangles(g);
    const float sphere = 4.0f * std::numbers::pi_v<float> * 1.5f * 1.5f;
    EXPECT_LT(area, sphere);
    EXPECT_GT(area, 0.85f * sphere);
}

TEST(MeshGeometryTest, SphereTooCoarseOrTooFineIsEmpty)
{
    struct Case {
        unsigned slices, stacks;
    };
    for (const Case c : {Case{2, 8}, Case{10, 1}, Case{0, 0}, Case{1000, 1000}}) {
        const MeshGeometry g = platform::gfx::SphereGeometry(1.0f, c.slices, c.stacks);
        EXPECT_TRUE(g.vertices.empty() && g.indices.empty()) << c.slices << " x " << c.stacks;
    }
    EXPECT_EQ(platform::gfx::Mesh::Create(nullptr, platform::gfx::BoxGeometry(1, 1, 1)), nullptr);
}

}  // namespace
