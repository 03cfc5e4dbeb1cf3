#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "render/Material.h"
#include "render/ModelFile.h"
#include "render/ModelMesh.h"
#include "render/ShadowMesh.h"

// One model file made drawable: the main mesh, the sub-meshes (a car's wheels, each around its own
// centre), one material per record of the file and the shadow volume. The file stays loaded for
// what the entities read from it: collision shapes, wheels, emitter points, hardpoints, muzzle and
// pivot. Models are shared through the model manager, which is their only owner.
class Model : public std::enable_shared_from_this<Model> {
public:
    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Reads the file at path and builds everything; the count becomes 1. False when the file is
    // missing or malformed or a buffer cannot be made (the caller throws the model away).
    bool Load(std::string_view path);

    int AddReference() { return ++m_refCount; }
    // One reference fewer; at zero the mesh buffers are freed. The new count.
    int DropReference();
    int ReferenceCount() const { return m_refCount; }

    // Draws the main mesh at a position with a rotation given as the physics gives it (rows of a
    // matrix applied to column vectors), and queues the model as a shadow caster.
    void Draw(const Vector3& position, const Matrix4& rotation) const;
    // As Draw, with the rotation whose rows are up x forward, up and forward (taken as they are).
    void DrawOriented(const Vector3& position, const Vector3& up, const Vector3& forward) const;

    // The world matrices of Draw and DrawOriented.
    static Matrix4 WorldFromRotation(const Vector3& position, const Matrix4& rotation);
    static Matrix4 WorldFromOrientation(const Vector3& position, const Vector3& up, const Vector3& forward);

    // The device buffers of the meshes and the volume, freed before the device is made again and
    // rebuilt on the new one from what the model keeps in memory.
    void ReleaseBuffers();
    bool RestoreBuffers();

    const ModelFile& File() const { return m_file; }
    const ModelMesh* MainMesh() const { return m_mainMesh.get(); }
    std::uint32_t SubMeshCount() const { return static_cast<std::uint32_t>(m_subMeshes.size()); }
    const ModelMesh& SubMesh(std::uint32_t i) const { return m_subMeshes[i]; }
    const std::vector<Material>& Materials() const { return m_materials; }
    std::uint32_t MaterialCount() const { return static_cast<std::uint32_t>(m_materials.size()); }
    const ShadowMesh& Shadow() const { return m_shadow; }

    // The file's sections, for the entities.
    std::uint32_t ShapeCount() const { return m_file.ShapeCount(); }
    const RecordArray<BoundingVolume>& Shapes() const { return m_file.Shapes(); }
    const std::vector<SubMeshRecord>& SubMeshRecords() const { return m_file.SubMeshes(); }
    const RecordArray<EmitterRecord>& Emitters() const { return m_file.Emitters(); }
    std::uint32_t HardpointCount() const { return m_file.HardpointCount(); }
    const RecordArray<HardpointRecord>& Hardpoints() const { return m_file.Hardpoints(); }
    bool HasMuzzle() const { return m_file.HasMuzzle(); }
    const Vector3& Muzzle() const { return m_file.Muzzle(); }
    bool HasPivot() const { return m_file.HasPivot(); }
    const Vector3& Pivot() const { return m_file.Pivot(); }

private:
    void CentreModelVertices();
    bool CreateMainMesh();
    bool CreateSubMeshes();
    void CreateMaterials();
    // Draws the main mesh with a world matrix, queueing the caster.
    void DrawWorld(const Matrix4& world) const;

    std::vector<Material> m_materials;
    int m_refCount = 0;
    std::unique_ptr<ModelMesh> m_mainMesh;
    std::vector<ModelMesh> m_subMeshes;
    ModelFile m_file;
    ShadowMesh m_shadow;
};
