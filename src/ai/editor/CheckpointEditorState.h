#pragma once

#include <cstdint>
#include <memory>

#include "ai/editor/CpEditor.h"
#include "app/GameState.h"
#include "render/Camera.h"
#include "world/LevelTriMeshGeom.h"

class PhysicsWorld;

// The checkpoint editor: Test_Big under the game's own camera with the HUD and the host's car;
// P drops the box from the camera and a checkpoint is placed where it lands, U takes the last one
// back, M saves the list and L loads it.
class CheckpointEditorState : public GameState {
public:
    static constexpr const char* kLevel = "Test_Big";
    static constexpr std::uint32_t kBackground = 0xFF323232u;

    CheckpointEditorState();
    ~CheckpointEditorState() override;

    void Enter() override;
    void Exit() override;
    void Update() override;

    // The editor's keys, as the HUD hands them over.
    void HandleKey(std::uint8_t scanCode);

    CpEditor& GetEditor() { return m_editor; }
    Camera& GetCamera() { return m_camera; }

private:
    Camera m_camera;
    CpEditor m_editor;
    LevelTriMeshGeom m_levelMesh;
    std::unique_ptr<PhysicsWorld> m_world;
    bool m_running = false;
};
