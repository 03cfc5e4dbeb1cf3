// How the navigation-mesh editor shows its mesh: the buffers built after each export and each
// change of the discard flags, and the frame's drawing of the level, the mesh, the selection,
// the neighbour links and a route between two selected cells.
#include <cstring>

#include "ai/editor/AIState.h"
#include "ai/editor/EditorMeshLists.h"
#include "app/Log.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Buffer.h"
#include "platform/gfx/Device.h"
#include "render/Camera.h"
#include "render/GraphicsDevice.h"

using namespace platform::gfx;

namespace {

// Alpha sits in the top byte, followed by red, green and blue. It is 0 in these constants, which
// does no harm to the mesh because Render switches alpha blending off before drawing it.
constexpr uint32_t kMeshColor = 0x008AE4FFu;      // (0, 138, 228, 255)
constexpr uint32_t kForcedColor = 0x00FF0000u;    // (0, 255, 0, 0)
constexpr uint32_t kTiltColor = 0x0000FF00u;      // (0, 0, 255, 0)
constexpr uint32_t kTiltListColor = 0x00002F00u;  // (0, 0, 47, 0)
constexpr uint32_t kSelectionColor = 0x00FF0000u;
constexpr uint32_t kLinkColor = 0x0000FFFFu;
constexpr uint32_t kRouteColor = 0x0000FF00u;

// The field order must match kMeshFvf: position, normal, diffuse colour. The size, 28 bytes, also
// serves as the stride in Render, so a new field means changing the FVF as well.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t color;
};
constexpr uint32_t kMeshFvf = kFvfXyz | kFvfNormal | kFvfDiffuse;

struct LineVertex {
    float x, y, z;
    uint32_t color;
};
constexpr uint32_t kLineFvf = kFvfXyz | kFvfDiffuse;

// Null when there is no graphics device. The buffer builders and Render test for that, and
// DrawSelection and DrawRoute rely on Render having done so.
Device* GameDevice()
{
    GraphicsDevice* graphics = GraphicsDevice::Instance();
    return graphics ? graphics->GetDevice() : nullptr;
}

LineVertex At(const Vector3& p, uint32_t color)
{
    return {p.x, p.y, p.z, color};
}

// The normal is scaled to unit length first, so the offset is a distance in world units whatever
// the length of the stored normal.
Vector3 Lifted(const Vector3& p, const Vector3& normal, float by)
{
    return p + Normalize(normal) * by;
}

}  // namespace

// Null comes back for a missing device, an empty list, or a failed creation or lock. Callers store
// the index count separately, so a count above zero does not prove that a buffer exists.
std::unique_ptr<Buffer> AIState::MakeIndexBuffer(const std::vector<uint32_t>& indices)
{
    Device* device = GameDevice();
    if (!device || indices.empty()) return nullptr;
    const uint32_t bytes = uint32_t(indices.size() * sizeof(uint32_t));
    std::unique_ptr<Buffer> buffer = device->CreateIndexBuffer(bytes, kUsageWriteOnly, IndexFormat::Index32, Pool::Managed);
    if (!buffer) return nullptr;
    void* data = nullptr;
    if (Failed(buffer->Lock(0, bytes, &data, 0)) || !data) return nullptr;
    std::memcpy(data, indices.data(), bytes);
    buffer->Unlock();
    return buffer;
}

// Writes the mesh's vertices out as whole copies, one after another, the second in secondColor
// when one is given. With 100 vertices and 2 copies the buffer holds 200 vertices in 5600 bytes,
// and vertex 7 appears again at index 107. The normals must have at least one entry for each mesh
// vertex, as they are read by the same index.
void AIState::RebuildVertexBuffer(std::unique_ptr<Buffer>& buffer, const std::vector<Vector3>& normals, uint32_t color,
                                  uint32_t copies, const uint32_t* secondColor)
{
    buffer.reset();
    Device* device = GameDevice();
    const std::size_t m = m_navMesh.vertices.size();
    if (!device || m == 0) return;
    std::vector<MeshVertex> vertices;
    vertices.reserve(m * copies);
    for (uint32_t copy = 0; copy < copies; ++copy) {
        const uint32_t c = copy == 1 && secondColor ? *secondColor : color;
        for (std::size_t i = 0; i < m; ++i) {
            const Vector3& p = m_navMesh.vertices[i].position;
            const Vector3& n = normals[i];
            vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, c});
        }
    }
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(MeshVertex));
    buffer = device->CreateVertexBuffer(bytes, kUsageWriteOnly, kMeshFvf, Pool::Managed);
    if (!buffer) return;
    void* data = nullptr;
    if (Failed(buffer->Lock(0, bytes, &data, 0)) || !data) {
        // Dropping the buffer here means that a non-null one has been filled, so the null test in
        // Render is enough.
        buffer.reset();
        return;
    }
    std::memcpy(data, vertices.data(), bytes);
    buffer->Unlock();
}

// Must run whenever the mesh itself changes. The forced and tilted lists are refilled before the
// two index updates at the end, which read them.
void AIState::UpdateRenderBuffers()
{
    const std::vector<uint32_t> triangles = editormesh::CellTriangles(m_navMesh);
    m_cellIndexCount = uint32_t(triangles.size());
    m_cellIndices = MakeIndexBuffer(triangles);
    m_forced.clear();
    m_tilted.clear();
    for (std::size_t i = 0; i < m_navMesh.cells.size(); ++i) {
        // Entry i of m_exportCells is the builder cell behind cell i of the mesh. A cell beyond
        // the end of that list, or with a null entry, goes into neither discard list.
        const BuilderCell* cell = i < m_exportCells.size() ? m_exportCells[i] : nullptr;
        if (!cell) continue;
        if (cell->forcedDiscard) editormesh::InsertCell(m_forced, int(i));
        if (cell->tiltFlag) editormesh::InsertCell(m_tilted, int(i));
    }
    const std::vector<Vector3> normals = editormesh::VertexNormals(m_navMesh);
    RebuildVertexBuffer(m_navVertices, normals, kMeshColor, 1, nullptr);
    // Two copies let an index pick its colour: v gives kTiltColor, and v plus the mesh's vertex
    // count gives the same corner in kTiltListColor.
    RebuildVertexBuffer(m_tiltVertices, normals, kTiltColor, 2, &kTiltListColor);
    RebuildVertexBuffer(m_forcedVertices, normals, kForcedColor, 1, nullptr);
    UpdateForcedIndexBuffer();
    UpdateTiltIndexBuffer();
}

// Enough by itself after m_forced changes, since the vertex buffer holds all the mesh's corners
// and stays valid until the mesh changes.
void AIState::UpdateForcedIndexBuffer()
{
    const std::vector<uint32_t> triangles = editormesh::CellTriangles(m_navMesh, m_forced);
    m_forcedIndexCount = uint32_t(triangles.size());
    m_forcedIndices = MakeIndexBuffer(triangles);
}

void AIState::UpdateTiltIndexBuffer()
{
    const std::vector<uint32_t> triangles = editormesh::TiltTriangles(m_navMesh, m_minTilt, m_maxTilt, m_tilted);
    m_tiltIndexCount = uint32_t(triangles.size());
    // Released before the empty test, so a tilt range that matches no triangle leaves no old
    // buffer behind and HasTiltTriangles returns false.
    m_tiltIndices.reset();
    if (triangles.empty()) return;
    m_tiltIndices = MakeIndexBuffer(triangles);
    // Without a device a null buffer is expected, so only a failure with a device present is
    // logged.
    if (!m_tiltIndices && GameDevice()) qlog::Write("<AIState::UpdateTiltIndexBuffer>Failed to allocate index buffer.\n");
}

void AIState::Render()
{
    // The camera gets just the world, entity and particle bits. The navigation mesh bit is handled
    // below, on top of the finished scene.
    if (m_camera) m_camera->RenderSceneWithFlags(m_displayBits & (kShowWorld | kShowEntities | kShowParticles));
    Device* device = GameDevice();
    if (!device) return;
    device->SetRenderState(RenderState::FogEnable, 0);

    if (m_displayBits & kShowNavMesh) {
        if (!m_navVertices || !m_cellIndices) return;
        device->SetTransform(TransformType::World, IdentityMatrix);
        device->SetRenderState(RenderState::Lighting, 1);
        // Flat shading gives each triangle a single colour, so the separate faces of the mesh stay
        // readable.
        device->SetRenderState(RenderState::ShadeMode, kShadeFlat);
        device->SetRenderState(RenderState::Ambient, 0x001F1F1Fu);
        device->SetRenderState(RenderState::AlphaBlendEnable, 0);
        device->SetFVF(kMeshFvf);
        device->SetTexture(0, nullptr);
        const uint32_t m = uint32_t(m_navMesh.vertices.size());
        // Skips a layer whose buffers are missing or which has less than one triangle. The device
        // wants a triangle count, so 12 indices become 4 primitives.
        auto draw = [&](Buffer* vertices, Buffer* indices, uint32_t vertexCount, uint32_t indexCount) {
            if (!vertices || !indices || indexCount < 3) return;
            device->SetStreamSource(vertices, 0, sizeof(MeshVertex));
            device->SetIndices(indices);
            device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, vertexCount, 0, indexCount / 3);
        };
        // All three layers use the same positions, so the order matters: where the depth test lets
        // equal depths pass, the forced cells cover the plain mesh and the tilted ones cover both.
        draw(m_navVertices.get(), m_cellIndices.get(), m, m_cellIndexCount);
        draw(m_forcedVertices.get(), m_forcedIndices.get(), m, m_forcedIndexCount);
        // The vertex range is doubled because this buffer holds two copies of the corners.
        draw(m_tiltVertices.get(), m_tiltIndices.get(), 2 * m, m_tiltIndexCount);
        device->SetRenderState(RenderState::ShadeMode, kShadeGouraud);
        // Line vertices carry no normal, so lighting must be off for their own colour to show.
        // DrawSelection and DrawRoute depend on this state, on the line FVF and on the identity
        // world transform set above.
        device->SetRenderState(RenderState::Lighting, 0);
        device->SetFVF(kLineFvf);
        DrawSelection();
        DrawRoute();
    }
    // A picked cell of -1 means none, and the panel then keeps its last values.
    if (m_pickedCell >= 0 && m_dialog) {
        m_dialog->SetCellId(m_pickedCell);
        m_dialog->SetNumCells(int(m_navMesh.cells.size()));
    }
}

void AIState::DrawSelection()
{
    Device* device = GameDevice();
    const auto& cells = m_navMesh.cells;
    const auto& corners = m_navMesh.vertices;
    // Draws one cell's border as a closed strip. The negative test comes before the cast, since -1
    // as an unsigned index would be huge.
    auto outline = [&](int index, float lift) {
        if (index < 0 || std::size_t(index) >= cells.size()) return;
        const NavCell& cell = cells[std::size_t(index)];
        std::vector<LineVertex> strip;
        for (std::uint16_t v : cell.vertices)
            if (v < corners.size()) strip.push_back(At(Lifted(corners[v].position, cell.normal, lift), kSelectionColor));
        if (strip.size() < 2) return;
        // The first corner is repeated to close the border: a triangle gives 4 points and so 3
        // line segments.
        strip.push_back(strip.front());
        device->DrawPrimitiveUP(PrimitiveType::LineStrip, uint32_t(strip.size() - 1), strip.data(), sizeof(LineVertex));
    };
    std::vector<LineVertex> links;
    for (int index : m_selection) {
        outline(index, 0.05f);
        if (index < 0 || std::size_t(index) >= cells.size()) continue;
        const NavCell& cell = cells[std::size_t(index)];
        for (std::uint16_t n : cell.neighbours) {
            // NoRoute marks a side without a neighbour. The range test keeps any other number
            // outside the mesh from being used as an index.
            if (n == NavMesh::NoRoute || n >= cells.size()) continue;
            // Points are added in pairs, centre to centre, because a line list reads two vertices
            // per line.
            links.push_back(At(Lifted(cell.centre, cell.normal, 0.05f), kLinkColor));
            links.push_back(At(Lifted(cells[n].centre, cells[n].normal, 0.05f), kLinkColor));
        }
    }
    if (!links.empty())
        device->DrawPrimitiveUP(PrimitiveType::LineList, uint32_t(links.size() / 2), links.data(), sizeof(LineVertex));
    // The picked cell is outlined without lift, while selected cells are raised by 0.05 to keep
    // their lines clear of the surface.
    outline(m_pickedCell, 0.0f);
}

// Needs exactly two selected cells, and their order counts: the first is the start and the second
// the destination. The route option must also be on.
void AIState::DrawRoute()
{
    if (m_selection.size() != 2 || !m_buildRoutes) return;
    const int from = m_selection[0];
    const int to = m_selection[1];
    const editormesh::RouteWalk walk = editormesh::WalkRoute(m_navMesh, from, to);
    // The same walk is drawn every frame but written to the log once.
    if (from != m_loggedRouteFrom || to != m_loggedRouteTo) {
        // The pair is remembered in order, so 3 to 7 followed by 7 to 3 is logged twice.
        m_loggedRouteFrom = from;
        m_loggedRouteTo = to;
        qlog::Printf("mesh size: %zu\n%d dest\n", m_navMesh.cells.size(), to);
        for (int cell : walk.cells)
            if (cell != to) qlog::Printf("%d\n", cell);
        // A final dot in the log marks a walk that stopped short of the destination.
        if (!walk.reached) qlog::Write(".\n");
    }
    if (walk.cells.size() < 2) return;
    std::vector<LineVertex> lines;
    for (std::size_t i = 0; i + 1 < walk.cells.size(); ++i) {
        // The walk's numbers index the mesh unchecked, so WalkRoute must return only cells of this
        // mesh. A walk of 4 cells gives 3 segments and 6 points.
        const NavCell& a = m_navMesh.cells[std::size_t(walk.cells[i])];
        const NavCell& b = m_navMesh.cells[std::size_t(walk.cells[i + 1])];
        // The lift of 2 keeps the route well above the link lines, which are drawn at 0.05.
        lines.push_back(At(Lifted(a.centre, a.normal, 2.0f), kRouteColor));
        lines.push_back(At(Lifted(b.centre, b.normal, 2.0f), kRouteColor));
    }
    GameDevice()->DrawPrimitiveUP(PrimitiveType::LineList, uint32_t(lines.size() / 2), lines.data(), sizeof(LineVertex));
}
