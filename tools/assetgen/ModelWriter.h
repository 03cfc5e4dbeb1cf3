#pragma once

// Writes the game's model files. The layout is the one the game reads: little-endian, packed,
// header "MDL" and a zero byte with the version as a float, the main mesh, the collision shapes,
// the sub-meshes each with its bounding volume, the materials, the emitter points, the
// hardpoints, the optional muzzle point and pivot, and two trailer blocks of 120 zero bytes.
// Version 1.1 files carry one strip list per triangle group (written as a plain triangle list).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "math/Vector3.h"

namespace assetgen {

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    std::uint32_t colour = 0xFFFFFFFFu;  // ARGB
    float u = 0.0f;
    float v = 0.0f;  // 1 is the top row of the texture image
};

struct MeshTriangle {
    std::uint16_t a = 0, b = 0, c = 0;
};

// Vertices and triangle groups; group i is drawn with material i.
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::vector<MeshTriangle>> groups;
};

struct ShapeData {
    static constexpr std::int32_t kSphere = 0;
    static constexpr std::int32_t kBox = 1;

    std::int32_t kind = kBox;
    float size[3] = {0.0f, 0.0f, 0.0f};  // a sphere carries its radius in all three
    Vector3 centre;

    static ShapeData Box(const Vector3& centre, const Vector3& size);
    static ShapeData Sphere(const Vector3& centre, float radius);
    // Density-one mass, as the physics builds it.
    float Volume() const;
};

struct SubMeshData {
    MeshData mesh;
    ShapeData volume;  // centre = the pivot of the sub-mesh, size[0] = a wheel's radius
};

struct EmitterData {
    std::int32_t kind = 0;  // 0 smoke, 1 flare, 2 scrap, 3 spark
    float speedMin = 0.0f;
    float speedRange = 0.0f;
    float spread = 0.0f;
    float interval = 0.0f;  // ms
    float life = 0.0f;      // ms
    Vector3 offset;
    Vector3 direction;
};

struct ModelData {
    MeshData main;
    std::vector<ShapeData> shapes;
    std::vector<SubMeshData> subMeshes;
    std::vector<std::string> textures;  // one material per name
    std::vector<EmitterData> emitters;
    std::vector<Vector3> hardpoints;
    std::optional<Vector3> muzzle;
    std::optional<Vector3> pivot;
    bool stripLists = false;  // version 1.1 when set, else 1.0
};

class ModelWriter {
public:
    // The file's bytes. Fails (empty, message printed) on data the format cannot carry: a texture
    // name of 100 characters or more, a mesh of more than 65536 vertices, an index beyond its mesh.
    static bool Encode(const ModelData& model, std::vector<std::uint8_t>& out);
    // Encodes and writes the file, creating its folder.
    static bool Write(const std::string& path, const ModelData& model);
};

}  // namespace assetgen
