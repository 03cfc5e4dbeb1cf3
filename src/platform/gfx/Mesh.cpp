/*
 * Builds box and sphere triangle lists in memory, then copies such a list into device buffers and
 * draws it. The geometry functions need no device; they send each triangle through AddTriangle,
 * which settles the winding, so the callers may name corners in either order. Mesh::Create turns
 * the finished geometry into two buffers and two counts, and DrawSubset hands these to the device
 * that owns the buffers.
 */
#include "platform/gfx/Mesh.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "platform/gfx/Buffer.h"
#include "platform/gfx/Device.h"

namespace platform::gfx {

namespace {

Float3 Sub(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Float3 Cross(const Float3& a, const Float3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Adds the triangle wound so that it is clockwise seen from the side outward points to: with
// left-handed coordinates that is the order whose edge cross product points outward.
void AddTriangle(MeshGeometry& g, uint16_t a, uint16_t b, uint16_t c, const Float3& outward)
{
    const Float3& pa = g.vertices[a].position;
    const Float3 n = Cross(Sub(g.vertices[b].position, pa), Sub(g.vertices[c].position, pa));
    // In a box of side 2, the first three corners of the -x and the +x face both give the cross
    // product (4, 0, 0). Against the normal (-1, 0, 0) the dot product is -4, so b and c swap;
    // against (1, 0, 0) it is 4 and they stay.
    if (Dot(n, outward) < 0.0f) std::swap(b, c);
    g.indices.insert(g.indices.end(), {a, b, c});
}

}  // namespace

MeshGeometry BoxGeometry(float width, float height, float depth)
{
    const float hx = width * 0.5f, hy = height * 0.5f, hz = depth * 0.5f;
    MeshGeometry g;
    g.vertices.reserve(24);
    g.indices.reserve(36);
    // Each face: its normal and the two axes that span it.
    struct Face {
        Float3 normal, u, v;
    };
    const Face faces[6] = {
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Face& f : faces) {
        // Corners are not shared between faces, because each vertex carries the normal of its own
        // face.
        const auto base = uint16_t(g.vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            // Normal plus or minus both axes is a corner of the cube from -1 to 1; the half
            // extents then stretch it to the box.
            const float x = f.normal.x + f.u.x * c[0] + f.v.x * c[1];
            const float y = f.normal.y + f.u.y * c[0] + f.v.y * c[1];
            const float z = f.normal.z + f.u.z * c[0] + f.v.z * c[1];
            g.vertices.push_back({{x * hx, y * hy, z * hz}, f.normal});
        }
        // The corners run around the face, so 0-1-2 and 0-2-3 split it along one diagonal without
        // overlap.
        AddTriangle(g, base, uint16_t(base + 1), uint16_t(base + 2), f.normal);
        AddTriangle(g, base, uint16_t(base + 2), uint16_t(base + 3), f.normal);
    }
    return g;
}

MeshGeometry SphereGeometry(float radius, unsigned slices, unsigned stacks)
{
    MeshGeometry g;
    // The empty geometry returned here makes Create, and so CreateSphere, return null.
    if (slices < 3 || stacks < 2) return g;
    // 8 slices and 4 stacks give 8 * 3 + 2 = 26 vertices: the top pole at 0, the rings at 1 to 24,
    // the bottom pole at 25. The ring lambda and the bottom index below rely on this order.
    const unsigned long vertexCount = (unsigned long)slices * (stacks - 1) + 2;
    if (vertexCount > 0xFFFFu) return g;
    const float pi = std::numbers::pi_v<float>;
    g.vertices.reserve(vertexCount);
    g.vertices.push_back({{0, 0, radius}, {0, 0, 1}});
    for (unsigned stack = 1; stack < stacks; ++stack) {
        const float theta = pi * float(stack) / float(stacks);
        for (unsigned slice = 0; slice < slices; ++slice) {
            const float phi = 2.0f * pi * float(slice) / float(slices);
            const Float3 n{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            g.vertices.push_back({{n.x * radius, n.y * radius, n.z * radius}, n});
        }
    }
    g.vertices.push_back({{0, 0, -radius}, {0, 0, -1}});

    // Outward from the centre is the direction of any point of the triangle.
    auto add = [&g](unsigned a, unsigned b, unsigned c) {
        const Float3& pa = g.vertices[a].position;
        const Float3& pb = g.vertices[b].position;
        const Float3& pc = g.vertices[c].position;
        AddTriangle(g, uint16_t(a), uint16_t(b), uint16_t(c),
                    {pa.x + pb.x + pc.x, pa.y + pb.y + pc.y, pa.z + pb.z + pc.z});
    };
    // Rings count from 1, since the poles are not rings. The remainder closes the seam: with 8
    // slices, ring(1, 8) is ring(1, 0), which is vertex 1.
    auto ring = [slices](unsigned stack, unsigned slice) { return 1 + (stack - 1) * slices + slice % slices; };
    const unsigned bottom = unsigned(vertexCount - 1);
    for (unsigned slice = 0; slice < slices; ++slice) add(0, ring(1, slice), ring(1, slice + 1));
    // Each pair of neighbouring rings is joined by quads of two triangles. With 2 stacks there is
    // one ring and this loop adds nothing, leaving just the two fans at the poles.
    for (unsigned stack = 1; stack + 1 < stacks; ++stack) {
        for (unsigned slice = 0; slice < slices; ++slice) {
            add(ring(stack, slice), ring(stack + 1, slice), ring(stack + 1, slice + 1));
            add(ring(stack, slice), ring(stack + 1, slice + 1), ring(stack, slice + 1));
        }
    }
    for (unsigned slice = 0; slice < slices; ++slice) add(bottom, ring(stacks - 1, slice + 1), ring(stacks - 1, slice));
    return g;
}

std::unique_ptr<Mesh> Mesh::Create(Device* device, const MeshGeometry& geometry)
{
    if (!device || geometry.vertices.empty() || geometry.indices.size() < 3) return nullptr;
    const auto vertexBytes = uint32_t(geometry.vertices.size() * sizeof(MeshVertex));
    const auto indexBytes = uint32_t(geometry.indices.size() * sizeof(uint16_t));
    auto mesh = std::make_unique<Mesh>();
    mesh->m_vertices = device->CreateVertexBuffer(vertexBytes, kUsageWriteOnly, kFvf, Pool::Default);
    mesh->m_indices = device->CreateIndexBuffer(indexBytes, kUsageWriteOnly, IndexFormat::Index16, Pool::Default);
    // Returning early here or below destroys the partly built mesh along with whatever buffer it
    // already holds.
    if (!mesh->m_vertices || !mesh->m_indices) return nullptr;
    void* data = nullptr;
    if (Failed(mesh->m_vertices->Lock(0, 0, &data, 0))) return nullptr;
    std::memcpy(data, geometry.vertices.data(), vertexBytes);
    mesh->m_vertices->Unlock();
    if (Failed(mesh->m_indices->Lock(0, 0, &data, 0))) return nullptr;
    std::memcpy(data, geometry.indices.data(), indexBytes);
    mesh->m_indices->Unlock();
    mesh->m_vertexCount = uint32_t(geometry.vertices.size());
    // One or two indices beyond the last full triangle are copied but not counted, so they are not
    // drawn.
    mesh->m_faceCount = uint32_t(geometry.indices.size() / 3);
    return mesh;
}

std::unique_ptr<Mesh> Mesh::CreateBox(Device* device, float width, float height, float depth)
{
    return Create(device, BoxGeometry(width, height, depth));
}

std::unique_ptr<Mesh> Mesh::CreateSphere(Device* device, float radius, unsigned slices, unsigned stacks)
{
    return Create(device, SphereGeometry(radius, slices, stacks));
}

// Defined here, where Buffer.h is included: the header only declares Buffer, and deleting the two
// buffers needs the full type.
Mesh::~Mesh() = default;

Result Mesh::DrawSubset(uint32_t subset)
{
    if (subset != 0) return kInvalidArg;
    // The buffers know whether their device still exists.
    Device* device = m_vertices->GetDevice();
    if (!device) return kInvalidCall;
    // These settings replace the device's current ones and are not put back afterwards, so a
    // caller drawing something else next must set its own.
    device->SetFVF(kFvf);
    device->SetStreamSource(m_vertices.get(), 0, sizeof(MeshVertex));
    device->SetIndices(m_indices.get());
    return device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, m_vertexCount, 0, m_faceCount);
}

}  // namespace platform::gfx
