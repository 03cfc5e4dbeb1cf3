/*
 * Turns a loaded model file into meshes, materials and a shadow volume, and draws the main mesh.
 * Loading runs in a fixed order, because the buffers are filled from the file's vertices after
 * these have been centred. Both ways of drawing build a world matrix and meet in one function that
 * also queues the shadow. The file's data stays in memory, so the device buffers can be freed and
 * filled again without reading the disk.
 */
#include "render/Model.h"

#include "platform/gfx/Device.h"
#include "render/BuildShadowMesh.h"
#include "render/GraphicsDevice.h"
#include "render/SetWorldMatrix.h"
#include "render/ShadowManager.h"

Model::Model() = default;

Model::~Model()
{
    // The shadow manager is handed this pointer on each draw, so it must drop it before the object
    // is gone.
    if (ShadowManager* shadows = ShadowManager::Instance()) shadows->ForgetCaster(this);
}

bool Model::Load(std::string_view path)
{
    if (!m_file.Load(path)) return false;
    // Must run once per load and before CreateSubMeshes: a second pass would subtract the centres
    // again.
    CentreModelVertices();
    if (!CreateMainMesh() || !CreateSubMeshes()) return false;
    CreateMaterials();
    if (!BuildShadowMesh(m_shadow, *this)) return false;
    m_refCount = 1;
    return true;
}

void Model::CentreModelVertices()
{
    // A wheel turns about its own centre, where the physics puts it.
    for (SubMeshRecord& sub : m_file.SubMeshes())
        for (FileVertex& v : sub.mesh.vertices) v.position -= sub.volume.centre;
}

bool Model::CreateMainMesh()
{
    auto mesh = std::make_unique<ModelMesh>();
    if (!mesh->Create(m_file.MainMesh())) return false;
    m_mainMesh = std::move(mesh);
    return true;
}

bool Model::CreateSubMeshes()
{
    std::vector<ModelMesh> meshes(m_file.SubMeshCount());
    for (std::size_t i = 0; i < meshes.size(); ++i)
        if (!meshes[i].Create(m_file.SubMeshes()[i].mesh)) return false;
    m_subMeshes = std::move(meshes);
    return true;
}

void Model::CreateMaterials()
{
    // Material can be neither copied nor moved, so the vector is built at full size and moved in
    // whole.
    m_materials = std::vector<Material>(m_file.MaterialCount());
    // The result is ignored on purpose of the rules: a model whose texture is not found still
    // loads and draws untextured.
    for (std::size_t i = 0; i < m_materials.size(); ++i) m_materials[i].LoadFrom(m_file.Materials()[i]);
}

int Model::DropReference()
{
    --m_refCount;
    if (m_refCount <= 0) {
        if (m_mainMesh) m_mainMesh->Release();
        for (ModelMesh& m : m_subMeshes) m.Release();
    }
    return m_refCount;
}

Matrix4 Model::WorldFromRotation(const Vector3& position, const Matrix4& rotation)
{
    Matrix4 world;
    // Transposes the 3x3 part, since the world matrix applies to row vectors: rotation(0, 1) lands
    // in world(1, 0). The position goes in the fourth row for the same reason.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) world(r, c) = rotation(c, r);
    world._14 = world._24 = world._34 = 0.0f;
    world._41 = position.x;
    world._42 = position.y;
    world._43 = position.z;
    world._44 = 1.0f;
    return world;
}

Matrix4 Model::WorldFromOrientation(const Vector3& position, const Vector3& up, const Vector3& forward)
{
    const Vector3 right = Cross(up, forward);
    return Matrix4(right.x, right.y, right.z, 0.0f, up.x, up.y, up.z, 0.0f, forward.x, forward.y, forward.z, 0.0f,
                   position.x, position.y, position.z, 1.0f);
}

void Model::Draw(const Vector3& position, const Matrix4& rotation) const
{
    DrawWorld(WorldFromRotation(position, rotation));
}

void Model::DrawOriented(const Vector3& position, const Vector3& up, const Vector3& forward) const
{
    DrawWorld(WorldFromOrientation(position, up, forward));
}

void Model::DrawWorld(const Matrix4& world) const
{
    SetWorldMatrix(world);
    GraphicsDevice* gd = GraphicsDevice::Instance();
    if (platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr) device->SetFVF(ModelMesh::kFvf);
    if (ShadowManager* shadows = ShadowManager::Instance()) shadows->QueueCaster(world, this);
    if (m_mainMesh) m_mainMesh->Draw(*this);
}

void Model::ReleaseBuffers()
{
    if (m_mainMesh) m_mainMesh->Release();
    for (ModelMesh& m : m_subMeshes) m.Release();
    m_shadow.ReleaseBuffers();
}

bool Model::RestoreBuffers()
{
    // The sub-mesh vertices were centred at load and stay so: they are only copied again.
    bool ok = true;
    // Only meshes without buffers are rebuilt, and a failure does not stop the rest from being
    // tried.
    if (m_mainMesh && !m_mainMesh->HasBuffers() && !m_mainMesh->Create(m_file.MainMesh())) ok = false;
    for (std::size_t i = 0; i < m_subMeshes.size(); ++i)
        if (!m_subMeshes[i].HasBuffers() && !m_subMeshes[i].Create(m_file.SubMeshes()[i].mesh)) ok = false;
    if (!m_shadow.HasBuffers() && !m_shadow.CreateBuffers()) ok = false;
    return ok;
}
