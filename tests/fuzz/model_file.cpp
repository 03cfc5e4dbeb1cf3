// The model file reader over arbitrary bytes, then what the game builds from a loaded file
// without a graphics device: the shadow geometry of every mesh and the collision geom of the
// bounding volume.
#include "fuzz/support/FuzzSupport.h"
#include "render/BuildShadowMesh.h"
#include "render/ModelFile.h"
#include "render/ShadowMesh.h"
#include "world/CreateGeomForModel.h"
#include "world/Geom.h"
#include "world/PhysicsWorld.h"

namespace {

void CheckMesh(const MeshBlock& mesh)
{
    for (const TriangleGroup& group : mesh.groups) FUZZ_CHECK(FindTriangleOutOfRange(group, mesh.VertexCount()) < 0);
    for (const StripList& list : mesh.stripLists) FUZZ_CHECK(FindStripIndexOutOfRange(list, mesh.VertexCount()) < 0);
    ShadowMesh shadow;
    BuildShadowGeometry(shadow, mesh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterScratchFolder();
    static fuzz::MemoryFile file;
    static PhysicsWorld world;
    file.Assign(data, size);

    ModelFile model;
    if (!model.Load(file.Path())) return 0;

    CheckMesh(model.MainMesh());
    for (const SubMeshRecord& sub : model.SubMeshes()) CheckMesh(sub.mesh);
    for (const MaterialRecord& material : model.Materials()) {
        FUZZ_CHECK(material.HasTerminatedName());
        FUZZ_CHECK(IsSafeTextureName(material.TextureName()));
    }
    // Shapes of another kind make no geom; the ones that do are fit for the physics.
    for (const BoundingVolume& shape : model.Shapes())
        if (shape.IsKnownKind())
            FUZZ_CHECK(IsSaneLength(shape.size[0]) && IsSaneLength(shape.size[1]) && IsSaneLength(shape.size[2]) &&
                       IsSanePosition(shape.centre));

    BoundingVolume volume;
    std::unique_ptr<Geom> geom = CreateGeomForShape(model.FirstShape(), volume);
    return 0;
}
