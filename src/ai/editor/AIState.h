#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai/NavMesh.h"
#include "ai/NavMeshBuilder.h"
#include "ai/NavTriMeshGeom.h"
#include "ai/editor/AIEditorDialog.h"
#include "app/GameState.h"
#include "world/LevelTriMeshGeom.h"
#include "world/RayGeom.h"

class Camera;
class PhysicsWorld;
namespace platform {
class Panel;
}
namespace platform::gfx {
class Buffer;
}

// The navigation-mesh editor: Test_Big under a free camera, with a panel of view switches and
// mesh tools. The mesh is built from the level's triangles, cells are aimed at and selected,
// linked and flagged to be dropped, and the result is exported into the drivers' navigation mesh
// (with its route table when asked) and saved.
class AIState : public GameState, public AIEditorTarget {
public:
    static constexpr const char* kLevel = "Test_Big";
    static constexpr const char* kBuilderFile = "navMeshBuilder.mesh";
    static constexpr const char* kMeshFile = "navMesh.mesh";
    static constexpr uint8_t kShowWorld = 1, kShowNavMesh = 2, kShowLinks = 4, kShowPaths = 8, kShowEntities = 16,
                             kShowParticles = 32;

    AIState();
    ~AIState() override;

    void Enter() override;
    void Exit() override;
    void Update() override;

    // ---- The panel's commands.
    void InvertDisplayBit(uint8_t bit) override { m_displayBits ^= bit; }
    void SetMode(uint8_t mode) override { m_mode = mode; }
    BuilderParameters& GetBuilderParameters() override { return m_parameters; }
    void Construct() override;
    void SetExportOptions(bool forceDiscard, bool tiltDiscard, bool buildRoutes, float minTilt, float maxTilt) override;
    void Export() override;
    void Save() override;
    void LoadBuilder() override;
    bool IsConstructed() const override { return m_constructed; }
    void SetTiltDiscard(bool on) override { m_tiltDiscard = on; }
    void SetMinTilt(float degrees) override { m_minTilt = degrees; }
    void SetMaxTilt(float degrees) override { m_maxTilt = degrees; }
    void UpdateTiltIndexBuffer() override;

    // ---- Editing.
    void Clear();
    // The pick ray met this triangle of the navigation mesh's collision mesh during the step.
    void OnPickRayHit(std::int32_t triangle);
    void SetForcedDiscard(bool set);
    void SetTiltFlag(bool set);
    // The first selected cell linked both ways with each of the others (at least two selected).
    void LinkSelected();

    // ---- The display.
    void UpdateRenderBuffers();
    void UpdateForcedIndexBuffer();
    void Render();

    // ---- For the tools around it.
    const NavMesh& GetNavMesh() const { return m_navMesh; }
    NavMeshBuilder& GetBuilder() { return m_builder; }
    const std::vector<int>& GetSelection() const { return m_selection; }
    const std::vector<int>& GetForcedList() const { return m_forced; }
    const std::vector<int>& GetTiltList() const { return m_tilted; }
    int GetPickedCell() const { return m_pickedCell; }
    uint8_t GetDisplayBits() const { return m_displayBits; }
    bool IsMouseLook() const { return m_mouseLook; }
    AIEditorDialog* GetDialog() const { return m_dialog.get(); }
    platform::Panel* GetPanel() const { return m_panel.get(); }
    Camera* GetCamera() const { return m_camera.get(); }
    // Whether a tilt (respectively forced) index buffer exists.
    bool HasTiltTriangles() const { return m_tiltIndices != nullptr; }
    bool HasForcedTriangles() const { return m_forcedIndices != nullptr; }

    // The process's editor, when one is the current game state.
    static AIState* Current();

private:
    void HandleKey(uint8_t scanCode);
    void SelectPicked(bool add);
    void DrawSelection();
    void DrawRoute();
    void UpdatePanel();
    void RebuildVertexBuffer(std::unique_ptr<platform::gfx::Buffer>& buffer, const std::vector<Vector3>& normals,
                             uint32_t color, uint32_t copies, const uint32_t* secondColor);
    std::unique_ptr<platform::gfx::Buffer> MakeIndexBuffer(const std::vector<uint32_t>& indices);
    BuilderCell* BuilderCellOf(int cell) const;

    BuilderParameters m_parameters;
    bool m_forceDiscard = false;
    bool m_tiltDiscard = true;
    bool m_buildRoutes = false;
    float m_minTilt = 0.0f;
    float m_maxTilt = 85.0f;
    NavMeshBuilder m_builder;
    std::vector<BuilderCell*> m_exportCells;
    NavMesh m_navMesh;
    bool m_constructed = false;
    std::unique_ptr<Camera> m_camera;
    bool m_mouseLook = true;
    uint8_t m_displayBits = 255;
    uint8_t m_mode = 0;
    NavTriMeshGeom m_navGeom;
    std::unique_ptr<RayGeom> m_pickRay;
    LevelTriMeshGeom m_levelMesh;
    int m_pickedCell = -1;
    std::vector<int> m_selection;
    std::vector<int> m_forced;
    std::vector<int> m_tilted;
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<AIEditorDialog> m_dialog;
    std::unique_ptr<platform::Panel> m_panel;
    std::unique_ptr<platform::gfx::Buffer> m_navVertices;
    std::unique_ptr<platform::gfx::Buffer> m_cellIndices;
    uint32_t m_cellIndexCount = 0;
    std::unique_ptr<platform::gfx::Buffer> m_forcedVertices;
    std::unique_ptr<platform::gfx::Buffer> m_forcedIndices;
    uint32_t m_forcedIndexCount = 0;
    std::unique_ptr<platform::gfx::Buffer> m_tiltVertices;
    std::unique_ptr<platform::gfx::Buffer> m_tiltIndices;
    uint32_t m_tiltIndexCount = 0;
    // The route last written to the log, so a walk repeated every frame is logged once.
    int m_loggedRouteFrom = -1;
    int m_loggedRouteTo = -1;
    int m_screenshotCounter = 0;
    bool m_entered = false;
};
