#pragma once

#include <cstddef>

class Model;
class ShadowMesh;
struct MeshBlock;

// Volumes are indexed with 16 bits.
inline constexpr std::size_t kMaxShadowVolumeVertices = 65536;

// The shadow volume of a model, from its main mesh only (wheels cast no shadow): the lists, then
// the device buffers. False fails the model's load: an index outside the mesh's vertices, or a
// buffer that cannot be made. A mesh without triangles builds an empty volume and casts no shadow.
bool BuildShadowMesh(ShadowMesh& mesh, const Model& model);

// The lists of a volume, without the device. Welds the vertices by position, makes one face per
// triangle in file order, three volume vertices per face, a zero-area quad for every edge that two
// faces share, and for every edge only one face has, two more vertices with the reversed normal
// and the quad to them. False (logged, the mesh left empty) when a triangle indexes past the
// block's vertices. A volume that 16-bit indices cannot reach is logged and left without vertices
// or indices: the model then casts no shadow, and the result is true.
bool BuildShadowGeometry(ShadowMesh& mesh, const MeshBlock& block);

// Step one: the welded positions (equal positions, compared exactly, share one) and the faces.
// False (logged, the lists empty) on an index past the block's vertices.
bool WeldShadowVertices(ShadowMesh& mesh, const MeshBlock& block);
