#pragma once

#include <cstdint>
#include <memory>

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "render/Frustum.h"

class CameraTarget;
class CameraWorld;
class Font;
class ModelHandle;

// A text request of the HUD: font 1, 2 or 3 picks a HUD font (large bold, small, huge bold), any
// other value the camera's own font; position in pixels, ARGB colour, Font::DrawText flags.
struct HudTextItem {
    std::int32_t font = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0xFFFFFFFFu;
    std::uint32_t flags = 0;
};

// The view of an in-game state or an editor. It chases a target vehicle in one of five modes or
// flies freely, answers the mouse and the zoom actions, keeps its eye out of the level's walls
// with the shared probe ray, and in the aim chase points the target's turret where the player
// looks. It holds the projection, the HUD's fonts and the frustum of the last scene it drew.
//
// Modes: 0 mouse chase around the car, 1 rigid chase that rolls with the car, 2 turret view,
// 3 aim chase (the game's camera), 4 orbit, 5 free flight (no target).
class Camera {
public:
    enum Mode : std::int32_t {
        MouseChase = 0,
        RigidChase = 1,
        TurretView = 2,
        AimChase = 3,
        Orbit = 4,
        FreeFlight = 5,
    };

    // What the editors' scene draws.
    enum SceneFlags : std::uint32_t {
        DrawLevel = 1,
        DrawEntities = 16,
        DrawParticles = 32,
    };

    static constexpr float kFieldOfView = 0.7853982f;
    static constexpr float kNearPlane = 0.5f;
    static constexpr float kFarPlane = 1000.0f;
    static constexpr float kPitchLimit = 1.5607964f;
    static constexpr float kMaxChaseDistance = 75.0f;
    static constexpr float kMinChaseDistance = 6.0f;
    // What the aim chase aims at when its ray meets nothing.
    static constexpr float kAimDistance = 2000.0f;

    // The chase vectors in use: the races' and the deathmatch's, and the HUD's next-player key's.
    static constexpr Vector3 kRaceChase{0.0f, 10.5f, -30.0f};
    static constexpr Vector3 kSpectatorChase{0.0f, 15.0f, -30.0f};

    // This frame's input as the camera reads it.
    struct Controls {
        bool zoomIn = false;
        bool zoomOut = false;
        float mouseX = 0.0f;
        float mouseY = 0.0f;
        // The arrow keys, for free flight.
        bool up = false;
        bool down = false;
        bool left = false;
        bool right = false;
    };

    Camera();
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Once a frame before the scene is drawn: the game clock's frame, the input manager's state.
    void Update();
    // The same with the frame given: its length in milliseconds, the game time, the input.
    void Update(float frameTimeMs, double gameTimeMs, const Controls& controls);
    // The zoom actions and, in free flight, the arrow keys.
    void HandleInput(const Controls& controls);
    // The mouse turns the view (or, in the mouse chase, the offset).
    void ApplyMouseLook(const Controls& controls, double gameTimeMs);
    // The "Camera Mode" action: 0 -> 1 -> 2 -> 3 -> 0, 4 -> 1, 5 -> 0; nothing without a target.
    void CycleMode();

    // Attaches the camera to a vehicle behind it along the chase vector.
    void SetupChase(CameraTarget* target, const Vector3& chaseVector);

    // The in-game scene, in its fixed order, between the frame's BeginScene and EndScene.
    void RenderScene();
    // The editors' scene: only what the flags select, then the axes; no sky.
    void RenderSceneWithFlags(std::uint32_t flags);
    // Three lines of length 10 from the origin along x (red), y (green) and z (blue).
    void DrawAxes();

    void DrawHudText(const HudTextItem& item, const char* text);

    // The view matrix of the current eye, look direction and view up.
    Matrix4 ViewMatrix() const;
    // The projection, and its setting on the device (done at construction).
    const Matrix4& Projection() const { return m_projection; }
    void ApplyProjection();

    // The most recently made camera; null once that one is gone.
    static Camera* Current();
    // What the camera asks of the running game; null restores asking the game's own objects.
    static void SetWorld(CameraWorld* world);
    static CameraWorld& World();

    CameraTarget* GetTarget() const { return m_target; }
    void SetTarget(CameraTarget* target) { m_target = target; }
    std::int32_t GetMode() const { return m_mode; }
    void SetMode(std::int32_t mode) { m_mode = mode; }
    float GetYaw() const { return m_yaw; }
    float GetPitch() const { return m_pitch; }
    float GetFrameTime() const { return m_frameTime; }
    const Vector3& GetOffset() const { return m_offset; }
    void SetOffset(const Vector3& offset) { m_offset = offset; }
    const Vector3& GetDefaultOffsetDirection() const { return m_defaultOffsetDirection; }
    void SetDefaultOffsetDirection(const Vector3& direction) { m_defaultOffsetDirection = direction; }
    float GetDistance() const { return m_distance; }
    void SetDistance(float distance) { m_distance = distance; }
    float GetMinDistance() const { return m_minDistance; }
    float GetMaxDistance() const { return m_maxDistance; }
    void SetDistanceLimits(float minimum, float maximum)
    {
        m_minDistance = minimum;
        m_maxDistance = maximum;
    }
    float GetAspect() const { return m_aspect; }
    // The editors see farther than a race.
    void SetFarPlane(float farPlane) { m_farPlane = farPlane; }
    const Vector3& GetDesiredLookDirection() const { return m_desiredLook; }
    void SetDesiredLookDirection(const Vector3& direction) { m_desiredLook = direction; }
    const Vector3& GetEye() const { return m_eye; }
    void SetEye(const Vector3& eye) { m_eye = eye; }
    const Vector3& GetLookDirection() const { return m_look; }
    void SetLookDirection(const Vector3& look) { m_look = look; }
    const Vector3& GetViewUp() const { return m_viewUp; }
    bool ViewAimsTurret() const { return m_viewAimsTurret; }
    // The aim mode this camera gave the local player at its last update.
    int GetAimMode() const { return m_aimMode; }
    const Frustum& GetFrustum() const { return m_frustum; }
    int LevelNodesDrawn() const { return m_levelNodesDrawn; }
    int EntitiesDrawn() const { return m_entitiesDrawn; }

    Font* GetCameraFont() const { return m_font.get(); }
    // The HUD font of number 1, 2 or 3 (null otherwise or while no camera holds them).
    static Font* HudFont(int number);
    bool HasCheckpointArrow() const;

private:
    struct HudFonts;
    // The fonts while any camera holds them.
    static std::weak_ptr<HudFonts>& SharedHudFonts();

    void UpdateAimChase(const Vector3& turret, float hit);
    void PublishSceneValues(bool editorAmbient);
    void DrawCheckpointArrow();

    CameraTarget* m_target = nullptr;
    std::int32_t m_mode = AimChase;
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    Matrix4 m_mouseLook;
    float m_frameTime = 0.0f;
    double m_gameTime = 0.0;
    Vector3 m_baseDirection{0.0f, 0.0f, 1.0f};
    Vector3 m_defaultOffsetDirection{1.0f, 0.0f, 0.0f};
    Vector3 m_offset{1.0f, 0.0f, 0.0f};
    float m_minDistance = 0.0f;
    float m_maxDistance = 0.0f;
    float m_distance = 0.0f;
    float m_fieldOfView = kFieldOfView;
    float m_aspect = 4.0f / 3.0f;
    float m_farPlane = kFarPlane;
    float m_nearPlane = kNearPlane;
    Vector3 m_desiredLook{1.0f, 0.0f, 0.0f};
    std::unique_ptr<Font> m_font;
    Vector3 m_eye;
    Vector3 m_look{0.0f, 0.0f, 1.0f};
    Vector3 m_up{0.0f, 1.0f, 0.0f};
    Vector3 m_viewUp{0.0f, 1.0f, 0.0f};
    bool m_viewAimsTurret = false;
    int m_aimMode = 1;
    Matrix4 m_projection;
    Frustum m_frustum;
    int m_levelNodesDrawn = 0;
    int m_entitiesDrawn = 0;
    // Shared by every camera alive: made with the first, destroyed with the last.
    std::shared_ptr<HudFonts> m_hudFonts;
    std::unique_ptr<ModelHandle> m_arrow;
};
