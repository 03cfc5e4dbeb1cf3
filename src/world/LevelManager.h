#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Singleton.h"
#include "math/Vector3.h"
#include "render/FileRecords.h"
#include "render/Material.h"
#include "render/VertexBuffer.h"
#include "world/BinaryLevelFile.h"
#include "world/LevelQuadNode.h"

class Frustum;

// The loaded level as the game draws it: the level file's sections, one vertex buffer of all its
// vertices, one material per top-level triangle group and the drawing tree of per-material index
// lists, drawn culled against the camera's frustum. One level is loaded at a time; loading another
// unloads the first. While this process hosts, the level's crate spawn points and placed objects
// are handed to the server, which makes entities of them.
//
// The vertex buffer and the index lists are device resources: the application releases them
// before the graphics device is made again and has them rebuilt from the loaded file afterwards.
class LevelManager : public Singleton<LevelManager> {
public:
    static constexpr std::uint32_t kVertexFormat = 0x152;  // position, normal, colour, one uv set
    static constexpr std::uint32_t kVertexStride = 36;
    static constexpr std::size_t kMaxNameLength = 63;
    static constexpr std::size_t kMaxPathLength = 255;

    // The drawing vertex, made from a file vertex with v turned over.
    struct DrawVertex {
        Vector3 position;
        Vector3 normal;
        std::uint32_t colour = 0xFFFFFFFFu;
        float u = 0.0f;
        float v = 0.0f;
    };
    static_assert(sizeof(DrawVertex) == kVertexStride);

    // A placed object as the server turns it into a prop.
    struct LevelProp {
        std::string modelName;
        int propKind = 255;
        Vector3 position;
        Vector3 direction;
        Vector3 up;
        float mass = 0.0f;
        std::uint16_t health = 0;
    };

    // What the server takes from a level while this process hosts: a crate of a prototype at a
    // spawn point, and a prop made and registered from a placed object. The server installs these
    // when it starts hosting and clears them when it stops; empty functions mean this process does
    // not host (a client gets these entities from the server instead).
    struct ServerHandOver {
        std::function<void(int cratePrototype, const Vector3& position, const Vector3& direction,
                           const Vector3& up)>
            spawnCrate;
        std::function<void(const LevelProp& prop)> spawnProp;
    };

    LevelManager();
    ~LevelManager();

    // Unloads what was loaded, then loads "data\Levels\" + name + ".qor" and builds the drawable
    // level. False when the name is unusable or the file does not load; what was built so far
    // stays until the next Unload.
    bool Load(std::string_view name);
    // Load from the level file at path (through the resolver), under the given name, which is
    // taken as it is.
    bool LoadFile(std::string_view name, std::string_view path);
    void Unload();
    // Draws the leaves that are not outside the frustum; returns how many.
    int Render(const Frustum& frustum);

    // Around a recreation of the graphics device.
    void OnDeviceLost();
    void OnDeviceReset();

    void SetServerHandOver(ServerHandOver handOver) { m_serverHandOver = std::move(handOver); }
    const ServerHandOver& GetServerHandOver() const { return m_serverHandOver; }
    bool IsHosting() const { return m_serverHandOver.spawnCrate || m_serverHandOver.spawnProp; }

    // Crate prototype 2 (items) for a spawn point of kind 0, 1 (ammunition) for any other.
    static int CratePrototypeFor(const SpawnPointRecord& point);
    // Prop kinds 1, 3, 2 for the file's kinds 0, 1, 2; 255 for any other.
    static int PropKindFor(std::int32_t fileKind);
    static LevelProp MakeLevelProp(const LevelEntityRecord& record);

    bool IsLoaded() const { return m_root != nullptr; }
    const std::string& GetName() const { return m_name; }
    const BinaryLevelFile& GetFile() const { return m_file; }
    std::uint32_t GetMaterialCount() const { return m_materialCount; }
    const std::vector<std::unique_ptr<Material>>& GetMaterials() const { return m_materials; }
    const LevelQuadNode* GetRoot() const { return m_root.get(); }
    VertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.get(); }

    // The level's light, as the scene drawing hands it to the effects.
    const RecordArray<FileVertex>& Vertices() const { return m_file.Vertices(); }
    const std::vector<TriangleGroup>& Groups() const { return m_file.Groups(); }
    bool HasSun() const { return m_file.HasSun(); }
    const SunRecord& Sun() const { return m_file.Sun(); }
    const LevelColour& Ambient() const { return m_file.Ambient(); }

private:
    bool BuildVertexBuffer();
    void LoadMaterials();
    void AddSpawnPoints();
    void SpawnLevelEntities();
    void BuildQuadTree();
    bool CreateIndexLists();

    std::string m_name;
    BinaryLevelFile m_file;
    std::vector<std::unique_ptr<Material>> m_materials;
    std::uint32_t m_materialCount = 0;
    std::unique_ptr<VertexBuffer> m_vertexBuffer;
    std::unique_ptr<LevelQuadNode> m_root;
    // A level without a culling tree is drawn as one leaf of all its groups, made here.
    std::unique_ptr<QuadTreeFileNode> m_wholeLevelNode;
    ServerHandOver m_serverHandOver;
    std::vector<const LevelQuadNode*> m_visible;
};
