/*
 * Turns a named level file into something drawable, hands its placed things to a hosting server,
 * and draws the leaves the camera can see. Load checks the name and passes the path to LoadFile,
 * which reads the file and then builds vertex buffer, materials and tree in turn. Group index i
 * ties the parts together: material i textures index list i of a leaf. The tree points into m_file
 * or m_wholeLevelNode without owning them, so they must stay in place while it is used.
 * OnDeviceLost and OnDeviceReset drop and rebuild only the buffers, leaving the loaded file and
 * tree alone.
 */
#include "world/LevelManager.h"

#include <algorithm>
#include <limits>

#include "app/Log.h"
#include "math/MatrixHelpers.h"
#include "platform/Files.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/Frustum.h"
#include "render/GraphicsDevice.h"

namespace {

constexpr const char* kLevelFolder = "data\\Levels\\";
constexpr const char* kLevelExtension = ".qor";

// A level name becomes part of a path: it must not climb out of the levels folder or name
// another drive (names reach us from race files and from the network).
bool IsSafeLevelName(std::string_view name)
{
    // A level is a file of the levels folder itself: no sub-folder and nothing hidden.
    return !name.empty() && name.front() != '.' && name.find_first_of("/\\") == std::string_view::npos &&
           platform::StaysInsideFolder(name);
}

// Asked for at each use instead of being kept, because the device can be made again while a level
// is loaded. The result is null when there is no GraphicsDevice.
platform::gfx::Device* CurrentDevice()
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    return gd ? gd->GetDevice() : nullptr;
}

}  // namespace

LevelManager::LevelManager() = default;

LevelManager::~LevelManager()
{
    Unload();
}

int LevelManager::CratePrototypeFor(const SpawnPointRecord& point)
{
    return point.IsItemCrate() ? 2 : 1;
}

int LevelManager::PropKindFor(std::int32_t fileKind)
{
    // This is not a shift by one: file kind 1 gives 3 while file kind 2 gives 2. An unlisted kind
    // gives 255, which is also LevelProp's default.
    switch (fileKind) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    default: return 255;
    }
}

LevelManager::LevelProp LevelManager::MakeLevelProp(const LevelEntityRecord& record)
{
    // Everything but the kind is carried over unchanged. The model name is held as a string of its
    // own, so the prop does not depend on the file staying loaded.
    LevelProp prop;
    prop.modelName = record.ModelName();
    prop.propKind = PropKindFor(record.kind);
    prop.position = record.position;
    prop.direction = record.direction;
    prop.up = record.up;
    prop.mass = record.mass;
    prop.health = record.health;
    return prop;
}

bool LevelManager::Load(std::string_view name)
{
    // Every caller loads a level over whatever the previous game left; nothing of it may stay
    // counted or drawn.
    Unload();

    const std::string path = std::string(kLevelFolder) + std::string(name) + kLevelExtension;
    // The folder and extension add 16 characters, so a name of 63 makes a path of 79. The log
    // shows at most 40 characters of the name, copied into a string first because a string_view
    // need not end in a null.
    if (name.size() > kMaxNameLength || path.size() > kMaxPathLength) {
        qlog::Printf("LevelManager::Load - the level name \"%.*s...\" is longer than %zu characters\n", 40,
                     std::string(name).c_str(), kMaxNameLength);
        return false;
    }
    // A refused name still leaves no level loaded, since the unload has already happened.
    if (!IsSafeLevelName(name)) {
        qlog::Printf("LevelManager::Load - \"%s\" is not a level name\n", std::string(name).c_str());
        return false;
    }
    return LoadFile(name, path);
}

bool LevelManager::LoadFile(std::string_view name, std::string_view path)
{
    // LoadFile can be called directly, so it unloads for itself. The name is set afterwards
    // because Unload clears it.
    Unload();
    m_name = std::string(name);

    qlog::Write("LevelManager::Loading level \"" + m_name + "\"\n");
    if (!m_file.Load(path)) return false;

    // Must be set before LoadMaterials and BuildQuadTree, which both take their number of groups
    // from it.
    m_materialCount = m_file.GroupCount();
    // The result does not decide the load: without a vertex buffer the level still gets its
    // materials, entities and tree, and Render returns 0.
    BuildVertexBuffer();
    LoadMaterials();
    // The server's functions run before the tree exists, so IsLoaded still answers false inside
    // them.
    AddSpawnPoints();
    SpawnLevelEntities();
    BuildQuadTree();
    return true;
}

void LevelManager::Unload()
{
    m_file.Unload();
    DeleteBuffer(m_vertexBuffer);
    // These are plain pointers to nodes of the tree, so they go before the tree does.
    m_visible.clear();
    m_root.reset();
    m_wholeLevelNode.reset();
    m_materials.clear();
    m_materialCount = 0;
    m_name.clear();
}

bool LevelManager::BuildVertexBuffer()
{
    DeleteBuffer(m_vertexBuffer);
    const std::uint32_t count = m_file.VertexCount();
    // A level without vertices counts as success but has no buffer, which Render takes as nothing
    // to draw.
    if (count == 0) return true;
    auto buffer = std::make_unique<VertexBuffer>();
    if (!buffer->CreateVertices(CurrentDevice(), count, kVertexStride, platform::gfx::kUsageWriteOnly,
                                kVertexFormat)) {
        qlog::Printf("LevelManager::BuildVertexBuffer - no vertex buffer for the %u vertices of level \"%s\"; "
                     "the level is not drawn\n",
                     count, m_name.c_str());
        return false;
    }
    auto* out = static_cast<DrawVertex*>(buffer->Lock());
    if (!out) {
        qlog::Printf("LevelManager::BuildVertexBuffer - the vertex buffer of level \"%s\" cannot be locked; "
                     "the level is not drawn\n",
                     m_name.c_str());
        return false;
    }
    for (const FileVertex& v : m_file.Vertices()) {
        out->position = v.position;
        out->normal = v.normal;
        out->colour = v.colour;
        out->u = v.u;
        // Turns the texture's vertical axis over: a file v of 0.25 becomes 0.75.
        out->v = 1.0f - v.v;
        ++out;
    }
    buffer->SetUsed(count);
    buffer->Unlock();
    // Stored only once filled, so a failure above leaves no half-written buffer for Render to
    // find.
    m_vertexBuffer = std::move(buffer);
    return true;
}

void LevelManager::LoadMaterials()
{
    m_materials.clear();
    for (std::uint32_t i = 0; i < m_materialCount; ++i) {
        auto material = std::make_unique<Material>();
        // The file may hold fewer materials than groups: such a group is drawn untextured, as is
        // one whose material names no texture.
        if (const MaterialRecord* record = m_file.MaterialFor(i)) {
            const std::string texture = record->TextureName();
            // A failure is logged only if the record names a texture; having none is an ordinary
            // case.
            if (!material->LoadFrom(*record) && !texture.empty())
                qlog::Write("LevelManager::Material: " + texture + " failed to load, for level: " + m_name + ".\n");
        }
        // Added even when loading failed or there was no record, because skipping one would shift
        // every later material onto the wrong group.
        m_materials.push_back(std::move(material));
    }
}

void LevelManager::AddSpawnPoints()
{
    // An empty function means this process is not hosting, and calling an empty std::function
    // would throw.
    if (!m_serverHandOver.spawnCrate) return;
    for (const SpawnPointRecord& point : m_file.SpawnPoints())
        m_serverHandOver.spawnCrate(CratePrototypeFor(point), point.position, point.direction, point.up);
}

void LevelManager::SpawnLevelEntities()
{
    if (!m_serverHandOver.spawnProp) return;
    for (const LevelEntityRecord& record : m_file.LevelEntities()) m_serverHandOver.spawnProp(MakeLevelProp(record));
}

void LevelManager::BuildQuadTree()
{
    const QuadTreeFileNode* source = m_file.Root();
    if (!source) {
        // No culling tree in the file: one leaf over the whole level, holding every group.
        auto whole = std::make_unique<QuadTreeFileNode>();
        // Starting from the opposite extremes lets the first vertex replace both bounds.
        Vector3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
        Vector3 hi = -lo;
        for (const FileVertex& v : m_file.Vertices()) {
            lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
            hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
        }
        // Without vertices the bounds would still be inside out, so the box shrinks to a point at
        // the origin.
        if (m_file.VertexCount() == 0) lo = hi = ZeroVector;
        whole->centre = (lo + hi) * 0.5f;
        // The box is square in x and z, so the longer side decides. With x from -10 to 30 and z
        // from 0 to 20, the centre is (10, 10) and the radius 20, covering z from -10 to 30.
        whole->radius = std::max(hi.x - lo.x, hi.z - lo.z) * 0.5f;
        // Heights are kept relative to the centre: y from 2 to 10 gives centre 6 and heights -4
        // and 4.
        whole->firstHeight = lo.y - whole->centre.y;
        whole->secondHeight = hi.y - whole->centre.y;
        whole->groups = m_file.Groups();
        // Kept in a member because the nodes hold a pointer to it and read its groups again when
        // index lists are remade.
        m_wholeLevelNode = std::move(whole);
        source = m_wholeLevelNode.get();
    }
    m_root = std::make_unique<LevelQuadNode>();
    m_root->Build(*source);
    CreateIndexLists();
}

bool LevelManager::CreateIndexLists()
{
    if (!m_root) return false;
    // A tree built here from the top-level groups is drawn whatever the version says.
    const bool drawable = m_wholeLevelNode || m_file.Header().IsKnownVersion();
    if (m_root->CreateIndexLists(m_materialCount, drawable)) return true;
    qlog::Printf("LevelManager::BuildQuadTree - some index lists of level \"%s\" could not be made\n",
                 m_name.c_str());
    return false;
}

void LevelManager::OnDeviceLost()
{
    DeleteBuffer(m_vertexBuffer);
    if (m_root) m_root->ReleaseIndexLists();
}

void LevelManager::OnDeviceReset()
{
    // Without a tree no level is loaded, so there is nothing to rebuild.
    if (!m_root) return;
    BuildVertexBuffer();
    CreateIndexLists();
}

int LevelManager::Render(const Frustum& frustum)
{
    platform::gfx::Device* device = CurrentDevice();
    if (!m_root || !device || !m_vertexBuffer || !m_vertexBuffer->Get()) return 0;

    // The root's result is passed on to CollectVisible, which expects its starting node to be
    // tested already.
    const int rootResult = m_root->Test(frustum);
    if (rootResult == Frustum::Outside) return 0;
    m_visible.clear();
    const int drawn = m_root->CollectVisible(frustum, rootResult, m_visible);

    device->SetFVF(kVertexFormat);
    device->SetStreamSource(m_vertexBuffer->Get(), 0, kVertexStride);
    // Vertices are already in world coordinates, hence the identity. The built-in pipeline reads
    // this transform, while the effect has its own "World" matrix set below.
    device->SetTransform(platform::gfx::TransformType::World, IdentityMatrix);
    const std::uint32_t vertexCount = m_file.VertexCount();

    auto drawLeaves = [&]() {
        for (const LevelQuadNode* leaf : m_visible) {
            const auto& lists = leaf->IndexLists();
            // List i is drawn with material i, so the shorter of the two bounds the loop. A leaf
            // with 3 lists in a level of 40 materials uses the first 3.
            const std::size_t count = std::min(lists.size(), m_materials.size());
            for (std::size_t i = 0; i < count; ++i) {
                if (lists[i].PrimitiveCount() == 0) continue;
                device->SetTexture(0, m_materials[i]->texture.Get());
                lists[i].Draw(vertexCount);
            }
        }
    };

    // The level is drawn with the models' effect; the stage-0 texture set inside its pass is the
    // one it draws with. Without the effect the built-in pipeline draws it.
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Effect* effect = gd->GetDefaultEffect().Get();
    // An active effect has already been begun by the caller, so the leaves are drawn within it
    // without another Begin and End.
    if (effect && effect->IsActive()) {
        effect->SetMatrix("World", IdentityMatrix);
        drawLeaves();
    } else if (effect) {
        effect->SetMatrix("World", IdentityMatrix);
        unsigned passes = 0;
        if (platform::Succeeded(effect->Begin(&passes, 0))) {
            for (unsigned p = 0; p < passes; ++p) {
                effect->BeginPass(p);
                drawLeaves();
                effect->EndPass();
            }
            effect->End();
        } else {
            drawLeaves();
        }
    } else {
        drawLeaves();
    }
    // Unbinds the last leaf's texture so that it does not carry over into later drawing.
    device->SetTexture(0, nullptr);
    return drawn;
}
