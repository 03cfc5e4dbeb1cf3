/*
 * Turns the frame's input and the target's pose into an eye, a look direction and an up vector,
 * then draws the scene from them. Update comes first each frame: HandleInput changes the distance
 * or the eye, ApplyMouseLook turns yaw and pitch into an offset or a look, and the current mode
 * places the eye. RenderScene or RenderSceneWithFlags then builds the view matrix, hands it to the
 * device and the shared effect values, and draws. The ray probe links frames: Update casts the ray
 * aimed earlier, and the chase modes aim it again for the next cast.
 */
#include "render/Camera.h"

#include <algorithm>
#include <cmath>

#include "app/Application.h"
#include "app/Log.h"
#include "app/Timer.h"
#include "input/InputManager.h"
#include "math/MatrixHelpers.h"
#include "math/Vector4.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/CameraRayProbe.h"
#include "render/CameraTarget.h"
#include "render/CameraWorld.h"
#include "render/CheckpointArrow.h"
#include "render/Font.h"
#include "render/GraphicsDevice.h"
#include "render/Model.h"
#include "render/ModelHandle.h"
#include "render/ParticleSystem.h"
#include "render/ShadowManager.h"
#include "session/game/PlayerManager.h"
#include "session/game/RaceLevel.h"
#include "world/EntityManager.h"
#include "world/LevelManager.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The running game as the camera sees it when the game has installed nothing else: the running
// race (its level mesh, its checkpoints and their drawing) and the local player's aim. The
// deathmatch session does not exist yet; until it does, only a race gives the probe a mesh.
class GameCameraWorld : public CameraWorld {
public:
    // The race is asked for anew at each call, so nothing is cached from one race to the next.
    // Without a race the mesh is null, the probe reports no hit, and no wall pulls the eye in.
    Geom* LevelMesh() override
    {
        RaceLevel* race = RaceLevel::Instance();
        return race ? race->GetLevelMesh() : nullptr;
    }
    bool IsRaceRunning() override { return RaceLevel::Instance() != nullptr; }
    int CheckpointCount() override
    {
        RaceLevel* race = RaceLevel::Instance();
        return race ? race->GetCheckpointCount() : 0;
    }
    Vector3 CheckpointPosition(int index) override
    {
        RaceLevel* race = RaceLevel::Instance();
        return race ? race->GetCheckpointPosition(index) : ZeroVector;
    }
    void DrawCheckpoint(int index) override
    {
        if (RaceLevel* race = RaceLevel::Instance()) race->DrawCheckpoint(index);
    }
    // Update passes 0, 1 or 2, which fit the byte. Without a player manager or a local player the
    // mode is dropped.
    void SetLocalAimMode(int mode) override
    {
        PlayerManager* players = PlayerManager::Instance();
        if (Player* local = players ? players->GetLocalPlayer() : nullptr)
            local->aimMode = static_cast<std::uint8_t>(mode);
    }
};
// ---------------------------------------------------------------------------------------------

GameCameraWorld g_gameWorld;
// Not owned: SetWorld only stores the pointer, so an installed world must stay alive until it is
// replaced. Null selects g_gameWorld.
CameraWorld* g_world = nullptr;
Camera* g_current = nullptr;

// Compared with lengths and with squared lengths alike; as a squared length it stands for a length
// of 1e-6.
constexpr float kTiny = 1e-12f;
constexpr float kLookStep = 0.015f;  // the aim chase closes half its gap every 1/0.015 ms

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

platform::gfx::Device* CurrentDevice()
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    return gd ? gd->GetDevice() : nullptr;
}

// The effect through which the scene's shared values are set: every effect of the pool sees them.
platform::gfx::Effect* SharedValues()
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    if (!gd) return nullptr;
    if (platform::gfx::Effect* shared = gd->GetSharedEffect().Get()) return shared;
    return gd->GetDefaultEffect().Get();
}

// Returns a Font in every case. Without a device, or when the glyph texture fails, its draw
// resources are not created here, so a non-null result does not prove that text will appear.
std::unique_ptr<Font> MakeFont(const char* face, int points, uint32_t flags)
{
    auto font = std::make_unique<Font>(face, points, flags);
    if (platform::gfx::Device* device = CurrentDevice()) {
        if (platform::Succeeded(font->BuildGlyphTexture(device))) font->CreateDrawResources();
        else qlog::Printf("Camera: the font \"%s\" %d could not be built\n", face, points);
    }
    return font;
}

}  // namespace

// The HUD's three fonts, shared by the cameras alive: a camera made while another still exists
// takes the same fonts, and the last camera to go deletes them.
struct Camera::HudFonts {
    std::unique_ptr<Font> fonts[3];

    HudFonts()
    {
        fonts[0] = MakeFont("Arial Black", 16, Font::kBold);
        fonts[1] = MakeFont("Arial Black", 11, 0);
        fonts[2] = MakeFont("Arial Black", 26, Font::kBold);
    }
};

std::weak_ptr<Camera::HudFonts>& Camera::SharedHudFonts()
{
    // Weak, so that this static does not keep the fonts alive: ownership lies with the m_hudFonts
    // of the cameras.
    static std::weak_ptr<HudFonts> fonts;
    return fonts;
}

Camera::Camera()
{
    g_current = this;

    // The aspect is taken once, from the client area or else the back buffer: 1280 by 720 gives
    // 1.78. The height tests prevent a division by zero; with no usable size the 4:3 default
    // stays. ApplyProjection below needs the result.
    if (Application* app = Application::Instance(); app && app->GetClientHeight() > 0) {
        m_aspect = float(app->GetClientWidth()) / float(app->GetClientHeight());
    } else if (platform::gfx::Device* device = CurrentDevice(); device && device->BackBufferHeight() > 0) {
        m_aspect = float(device->BackBufferWidth()) / float(device->BackBufferHeight());
    }

    m_font = MakeFont("Arial", 9, 0);
    m_hudFonts = SharedHudFonts().lock();
    if (!m_hudFonts) {
        m_hudFonts = std::make_shared<HudFonts>();
        SharedHudFonts() = m_hudFonts;
    }

    ApplyProjection();

    m_arrow = std::make_unique<ModelHandle>();
    // A missing arrow model is not fatal: the handle is dropped and HasCheckpointArrow answers
    // false.
    if (!m_arrow->Load("checkpointarrow")) {
        qlog::Write("failed to load cp arrow!\n");
        m_arrow.reset();
    }
}

Camera::~Camera()
{
    m_arrow.reset();
    m_hudFonts.reset();
    m_font.reset();
    // With two cameras alive, destroying the newer one leaves no current camera, as the older one
    // is not put back. Destroying the older one changes nothing.
    if (g_current == this) g_current = nullptr;
}

Camera* Camera::Current()
{
    return g_current;
}

void Camera::SetWorld(CameraWorld* world)
{
    g_world = world;
}

CameraWorld& Camera::World()
{
    return g_world ? *g_world : g_gameWorld;
}

Font* Camera::HudFont(int number)
{
    if (number < 1 || number > 3) return nullptr;
    // The lock ends on return, so the raw pointer is good only while some camera still holds the
    // fonts.
    const std::shared_ptr<HudFonts> fonts = SharedHudFonts().lock();
    return fonts ? fonts->fonts[number - 1].get() : nullptr;
}

bool Camera::HasCheckpointArrow() const
{
    return m_arrow && !m_arrow->IsEmpty();
}

// Must be called again after SetFarPlane, which only stores its value. Without a graphics device
// m_projection is still updated and just the shared and device copies are skipped.
void Camera::ApplyProjection()
{
    m_projection = MatrixPerspectiveFovLH(m_fieldOfView, m_aspect, m_nearPlane, m_farPlane);
    GraphicsDevice* gd = GraphicsDevice::Instance();
    if (!gd) return;
    gd->Projection() = m_projection;
    if (platform::gfx::Device* device = gd->GetDevice())
        device->SetTransform(platform::gfx::TransformType::Projection, m_projection);
}

// Splits the chase vector into a unit direction and a distance: (0, 10.5, -30) gives about 31.8,
// inside the limits of 6 and 75. The length is not clamped here. The target is kept as a plain
// pointer and must outlive its use by the camera.
void Camera::SetupChase(CameraTarget* target, const Vector3& chaseVector)
{
    m_target = target;
    m_defaultOffsetDirection = Normalize(chaseVector);
    m_offset = m_defaultOffsetDirection;
    m_maxDistance = kMaxChaseDistance;
    m_minDistance = kMinChaseDistance;
    m_mode = AimChase;
    m_distance = Length(chaseVector);
}

void Camera::CycleMode()
{
    if (!m_target) return;
    switch (m_mode) {
    case MouseChase: m_mode = RigidChase; break;
    case RigidChase: m_mode = TurretView; break;
    case TurretView: m_mode = AimChase; break;
    case Orbit: m_mode = RigidChase; break;
    default: m_mode = MouseChase; break;
    }
    // Drops the offset left by an earlier mode. The rigid chase scales this unit direction by the
    // distance in Update; the mouse chase replaces it once the mouse has turned the view.
    if (m_mode == RigidChase || m_mode == MouseChase) m_offset = m_defaultOffsetDirection;
}

void Camera::HandleInput(const Controls& controls)
{
    // A tenth of a unit per millisecond: a 16 ms frame changes the distance by 1.6, stopping at
    // the limit.
    const float step = 0.1f * m_frameTime;
    if (m_target) {
        // At a distance limit the key shifts the eye by one unit per call instead. The mouse,
        // rigid, orbit and turret modes recompute the eye later in the same Update, so the shift
        // lasts only where the eye carries over, as in the aim chase, which eases it back towards
        // its goal.
        if (controls.zoomOut) {
            if (m_distance < m_maxDistance) m_distance = std::min(m_distance + step, m_maxDistance);
            else m_eye.y += 1.0f;
        }
        if (controls.zoomIn) {
            if (m_distance > m_minDistance) m_distance = std::max(m_distance - step, m_minDistance);
            else m_eye.y -= 1.0f;
        }
        return;
    }
    if (m_mode != MouseChase && m_mode != FreeFlight) return;
    const float s = 0.2f * m_frameTime;
    // Up cross look points to the right: (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    const Vector3 side = Normalize(Cross(m_up, m_look));
    if (controls.up) m_eye += m_look * s;
    if (controls.down) m_eye -= m_look * s;
    if (controls.left) m_eye -= side * s;
    if (controls.right) m_eye += side * s;
}

// Update runs this after HandleInput because the mouse chase scales its offset by the distance
// just zoomed. The rigid chase leaves yaw and pitch untouched; the turret view adds to them
// without applying them, so the next mode that does starts from the new angles.
void Camera::ApplyMouseLook(const Controls& controls, double gameTimeMs)
{
    if (m_mode == RigidChase) return;
    // Both angles are running sums, so a single NaN would stay in them for good. 360 mouse units
    // turn one radian, and the pitch stops 0.01 radian short of straight up or down.
    if (std::isfinite(controls.mouseX) && std::isfinite(controls.mouseY)) {
        m_pitch = std::clamp(m_pitch + controls.mouseY / 360.0f, -kPitchLimit, kPitchLimit);
        m_yaw += controls.mouseX / 360.0f;
    }
    // While both angles are exactly zero, the offset and look that were set elsewhere stay in
    // force.
    if (m_yaw == 0.0f && m_pitch == 0.0f) return;

    // The mouse chase offset runs from the car to the eye, against the view, so its pitch is
    // negated to tilt the view the same way as in the other modes.
    m_mouseLook.SetEulerRotation(m_mode == MouseChase ? -m_pitch : m_pitch, m_yaw, 0.0f);
    const Vector3 turned = m_mouseLook.RotateVector(m_baseDirection);
    switch (m_mode) {
    case MouseChase: m_offset = turned * m_distance; break;
    case AimChase: m_desiredLook = turned; break;
    case FreeFlight: m_look = turned; break;
    case Orbit: {
        // The orbit takes its place from game time, not from the mouse angles: 0.0013333 radian
        // per millisecond makes one turn in about 4.7 seconds.
        const double a = 0.0013333 * gameTimeMs;
        m_offset = {30.0f * float(std::cos(a)), 6.0f, 30.0f * float(std::sin(a))};
        break;
    }
    default: break;
    }
}

// Without an input manager the controls stay neutral; without a timer the frame length is zero,
// which stops zoom, flight and easing.
void Camera::Update()
{
    Controls controls;
    if (InputManager* input = InputManager::Instance()) {
        controls.zoomIn = input->IsActionHeld(ActionCameraZoomIn) != 0;
        controls.zoomOut = input->IsActionHeld(ActionCameraZoomOut) != 0;
        controls.mouseX = input->GetMouseMoveX();
        controls.mouseY = input->GetMouseMoveY();
        controls.up = input->KeyState(kKeyUp) != 0;
        controls.down = input->KeyState(kKeyDown) != 0;
        controls.left = input->KeyState(kKeyLeft) != 0;
        controls.right = input->KeyState(kKeyRight) != 0;
    }
    const Timer* timer = Timer::Instance();
    Update(timer ? float(timer->GameDelta()) : 0.0f, timer ? timer->GameTime() : 0.0, controls);
}

void Camera::Update(float frameTimeMs, double gameTimeMs, const Controls& controls)
{
    m_frameTime = std::isfinite(frameTimeMs) && frameTimeMs > 0.0f ? frameTimeMs : 0.0f;
    m_gameTime = gameTimeMs;
    HandleInput(controls);
    ApplyMouseLook(controls, gameTimeMs);

    CameraWorld& world = World();
    CameraRayProbe& probe = CameraRayProbe::Shared();
    // This ray was aimed by an earlier Update, so the wall distance lags the target's movement by
    // a frame. It has to be read before the modes below aim the shared probe again.
    const float hit = probe.Cast(world.LevelMesh());

    if (m_mode == AimChase && m_target) {
        m_aimMode = 0;
        m_viewAimsTurret = true;
    } else {
        // An aim chase without a target also lands here and gives 1.
        m_aimMode = m_mode == MouseChase ? 2 : 1;
        m_viewAimsTurret = false;
    }
    world.SetLocalAimMode(m_aimMode);

    // Without a target the camera works around the world origin, unrotated.
    const Vector3 p = m_target ? m_target->ChassisPosition() : ZeroVector;
    const Matrix4 m = m_target ? m_target->ChassisRotation() : IdentityMatrix;
    m_viewUp = UnitY;

    switch (m_mode) {
    case MouseChase:
    case Orbit:
        // With an offset 6 high the eye is 9 above the chassis, and the look drops 5 to a point 4
        // above it.
        m_eye = p + m_offset + Vector3{0.0f, 3.0f, 0.0f};
        m_look = (p + Vector3{0.0f, 4.0f, 0.0f}) - m_eye;
        probe.Aim(p, m_eye - p);
        break;
    case RigidChase: {
        // With a chase distance of 30 and a wall 12 away, the eye sits 12 out. m_distance itself
        // is kept, so the eye moves back out once the wall is gone.
        const float d = std::min(m_distance, hit);
        m_offset = m_defaultOffsetDirection * d;
        m_eye = p + m.RotateVector(m_offset);
        m_look = p - m_eye;
        probe.Aim(p, m_eye - p);
        m_viewUp = m.RotateVector(UnitY);
        break;
    }
    case TurretView: {
        // Without a target the eye and look of the last frame stay.
        if (!m_target) break;
        const Vector3 a = m_target->AimDirection();
        const Vector3 t = m_target->TurretPosition();
        const Vector3 u = m_target->UpVector();
        m_look = a;
        m_eye = t + u * 3.0f - a * 4.5f;
        m_viewUp = u;
        probe.Aim(t, m_eye - t);
        break;
    }
    case AimChase:
        UpdateAimChase(m_target ? m_target->TurretPosition() : ZeroVector, hit);
        break;
    default:
        // Free flight needs no placing: HandleInput has moved the eye and ApplyMouseLook has
        // turned the look.
        break;
    }
}

void Camera::UpdateAimChase(const Vector3& turret, float hit)
{
    CameraRayProbe& probe = CameraRayProbe::Shared();
    // The share of the gap closed this frame, independent of the frame rate: 16.7 ms gives about
    // 0.16, 66.7 ms gives 0.5, and a zero frame moves nothing.
    const float k = 1.0f - std::pow(0.5f, kLookStep * m_frameTime);

    const Vector3 turnedLook = m_look + (m_desiredLook - m_look) * k;
    // Blending two opposite looks at a share of 0.5 gives zero, which has no direction; the old
    // look is kept then.
    if (turnedLook.Length() >= kTiny && IsFinite(turnedLook)) m_look = turnedLook;

    // The goal: behind and above the turret, opposite the horizontal part of where the player
    // looks, lower the more the view looks up; a wall nearer than the chase distance pulls it in.
    const Vector3& desired = m_desiredLook;
    const Vector3 vertical = UnitY * Dot(desired, UnitY);
    const Vector3 horizontal = desired - vertical;
    const float horizontalLength = horizontal.Length();
    // Kept as the goal when the player looks straight up or down, where no horizontal direction
    // exists to stay behind.
    Vector3 goal = m_eye;
    if (!m_target) {
        goal = UnitY;
    } else if (horizontalLength > kTiny) {
        // The backward part is 6.5 whatever the pitch, while the height is 1.5 - 9.75 * y of the
        // desired look. A level look gives 1.5, above the turret; y = 0.5 gives -3.375, below it.
        const Vector3 n = Normalize(horizontal * (-6.5f / horizontalLength) + UnitY * 1.5f - vertical * 9.75f);
        goal = turret + n * std::min(m_distance, hit);
    }

    if (m_target) {
        // The turret aims at what the view looks at.
        probe.Aim(goal + m_look + UnitY, m_look);
        // This second cast overwrites the probe's stored hit; the wall distance used for the goal
        // was passed in beforehand.
        float distance = probe.Cast(World().LevelMesh());
        if (distance == CameraRayProbe::kNoHit) distance = kAimDistance;
        const Vector3 aimPoint = goal + m_look * distance;
        // Measured from the firing position, not the eye, so that the shot meets the point in view
        // although it starts elsewhere.
        const Vector3 aim = Normalize(aimPoint - m_target->FiringPosition());
        // A zero or NaN direction fails this test, and the target keeps its previous aim.
        if (aim.LengthSquared() > 0.0f) m_target->SetAimDirection(aim);
    }

    m_eye = m_eye + (goal - m_eye) * k;

    // Replaces the turret's aiming ray with the line from turret to goal, which the next Update
    // casts to find walls. It has to come after the cast above.
    const Vector3 origin = m_target ? turret : ZeroVector;
    probe.Aim(origin, goal - origin);
}

Matrix4 Camera::ViewMatrix() const
{
    // A look or up vector that is not finite or almost zero would spoil the whole matrix, so fixed
    // axes stand in for it.
    Vector3 look = IsFinite(m_look) && m_look.LengthSquared() > kTiny ? m_look : UnitZ;
    Vector3 up = IsFinite(m_viewUp) && m_viewUp.LengthSquared() > kTiny ? m_viewUp : UnitY;
    // Looking straight along the up vector leaves the view without a side: take another up.
    const Vector3 forward = Normalize(look);
    // The squared sine of the angle is tested, so this catches angles under about 1e-5 radian.
    // Looking straight down, forward.z is 0 and UnitZ is taken; UnitX serves when the view runs
    // mostly along z.
    if (Cross(Normalize(up), forward).LengthSquared() < 1e-10f) up = std::fabs(forward.z) < 0.9f ? UnitZ : UnitX;
    const Vector3 eye = IsFinite(m_eye) ? m_eye : ZeroVector;
    return MatrixLookAtLH(eye, eye + look, up);
}

// Without a loaded level the light values stay as last set, and the camera position is still
// published.
void Camera::PublishSceneValues(bool editorAmbient)
{
    platform::gfx::Effect* values = SharedValues();
    if (!values) return;
    const LevelManager* level = LevelManager::Instance();
    if (level && level->IsLoaded()) {
        const bool sun = level->HasSun();
        const SunRecord& record = level->Sun();
        // A level without a sun is lit by its ambient colour alone.
        const Vector3 direction = sun && record.direction.LengthSquared() > kTiny ? record.direction : -UnitY;
        const float intensity = sun ? record.intensity : 0.0f;
        // Intensity is multiplied in without a clamp: red 0.8 at intensity 1.5 becomes 1.2.
        // Without a sun all three colours are zero.
        const Vector4 light(record.colour.red * intensity, record.colour.green * intensity,
                            record.colour.blue * intensity, 1.0f);
        values->SetVector("lightdir", Vector4(direction.x, direction.y, direction.z, 1.0f));
        values->SetVector("lightdiffuse", light);
        values->SetVector("lightspecular", light);
        if (!editorAmbient) {
            const LevelColour& ambient = level->Ambient();
            values->SetVector("ambient", Vector4(ambient.red, ambient.green, ambient.blue, 1.0f));
        }
    }
    values->SetVector("camerapos", Vector4(m_eye.x, m_eye.y, m_eye.z, 1.0f));
    if (editorAmbient) values->SetVector("ambient", Vector4(0.2f, 0.2f, 0.2f, 1.0f));
}

void Camera::RenderScene()
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    if (!device) return;
    using platform::gfx::TransformType;

    const Matrix4 view = ViewMatrix();
    // Taken from the graphics device, not from m_projection, so the projection last stored there
    // is what the scene uses.
    const Matrix4 projection = gd->Projection();
    gd->View() = view;
    gd->ViewProjection() = view * projection;
    device->SetTransform(TransformType::View, view);
    device->SetTransform(TransformType::Projection, projection);

    if (platform::gfx::Effect* values = SharedValues()) {
        values->SetMatrix("View", view);
        values->SetMatrix("Projection", projection);
        values->SetMatrix("ViewProjection", gd->ViewProjection());
        values->SetFloat("ParticleScale", float(device->BackBufferHeight()));
    }
    PublishSceneValues(false);

    // The camera's orientation in the world, for the name tags that face it.
    Matrix4 rotation = MatrixTranspose(view);
    // Transposing inverts the rotation but moves the view's translation into the fourth column;
    // clearing it leaves the pure orientation.
    rotation._14 = rotation._24 = rotation._34 = 0.0f;
    gd->CameraRotation() = rotation;

    // Has to precede the level and entity drawing, which both receive this frustum.
    m_frustum.Build(view, projection);
    gd->GetSkyBox().Render(m_eye);
    device->SetTransform(TransformType::World, IdentityMatrix);

    LevelManager* level = LevelManager::Instance();
    m_levelNodesDrawn = level ? level->Render(m_frustum) : 0;

    ShadowManager* shadows = ShadowManager::Instance();
    // Cleared before the entities draw and again after Render, so no shadows carry over from
    // another pass or into the next.
    if (shadows) shadows->ResetQueue();
    EntityManager* entities = EntityManager::Instance();
    m_entitiesDrawn = entities ? entities->DrawAll(m_frustum) : 0;
    if (shadows) {
        shadows->Render();
        shadows->ResetQueue();
    }

    device->SetTransform(TransformType::World, IdentityMatrix);
    // Entities and shadows have drawn since these were set, so they are restored before the
    // particles and the arrow.
    if (platform::gfx::Effect* values = SharedValues()) {
        values->SetMatrix("World", IdentityMatrix);
        values->SetMatrix("WorldView", view);
        values->SetMatrix("View", view);
        values->SetMatrix("Projection", projection);
    }

    if (ParticleSystem* particles = ParticleSystem::Instance()) particles->Render();

    DrawCheckpointArrow();
}

void Camera::DrawCheckpointArrow()
{
    CameraWorld& world = World();
    if (!m_target || !world.IsRaceRunning()) return;
    const int k = m_target->CurrentCheckpoint();
    const Timer* timer = Timer::Instance();
    CheckpointArrow::Placement placement;
    // The arrow needs both a placement and a loaded model. The checkpoint itself is drawn
    // regardless: with 5 checkpoints, indices 0 to 4 are drawn and 5 is skipped.
    const bool placed = CheckpointArrow::Place(world, k, timer ? timer->GameTime() : m_gameTime, placement);
    if (placed && HasCheckpointArrow())
        m_arrow->Get()->DrawOriented(placement.position, placement.up, placement.forward);
    // Past the last checkpoint there is none to show.
    if (k >= 0 && k < world.CheckpointCount()) world.DrawCheckpoint(k);
}

// The flags combine as bits: 17 draws the level and the entities. The light and camera position
// are published only when entities are drawn.
void Camera::RenderSceneWithFlags(std::uint32_t flags)
{
    GraphicsDevice* gd = GraphicsDevice::Instance();
    platform::gfx::Device* device = gd ? gd->GetDevice() : nullptr;
    if (!device) return;
    using platform::gfx::TransformType;

    const Matrix4 view = ViewMatrix();
    device->SetTransform(TransformType::View, view);
    // Read back from the device, so a projection set there by the caller is respected.
    const Matrix4 projection = device->GetTransform(TransformType::Projection);
    m_frustum.Build(view, projection);
    if (platform::gfx::Effect* values = SharedValues()) {
        values->SetMatrix("View", view);
        values->SetMatrix("Projection", projection);
        values->SetMatrix("ViewProjection", view * projection);
    }

    m_entitiesDrawn = 0;
    if (flags & DrawEntities) {
        PublishSceneValues(true);
        if (EntityManager* entities = EntityManager::Instance()) m_entitiesDrawn = entities->DrawAll(m_frustum);
    }

    device->SetTransform(TransformType::World, IdentityMatrix);
    m_levelNodesDrawn = 0;
    if (flags & DrawLevel) {
        if (LevelManager* level = LevelManager::Instance()) m_levelNodesDrawn = level->Render(m_frustum);
    }
    // Anything queued while the entities drew is discarded: this scene never renders shadows.
    if (ShadowManager* shadows = ShadowManager::Instance()) shadows->ResetQueue();
    device->SetTransform(TransformType::World, IdentityMatrix);

    if (flags & DrawParticles) {
        if (ParticleSystem* particles = ParticleSystem::Instance()) particles->Render();
    }
    DrawAxes();
}

void Camera::DrawAxes()
{
    platform::gfx::Device* device = CurrentDevice();
    if (!device) return;
    struct LineVertex {
        Vector3 position;
        std::uint32_t colour;
    };
    const LineVertex lines[6] = {
        {{0, 0, 0}, 0xFFFF0000u}, {{10, 0, 0}, 0xFFFF0000u}, {{0, 0, 0}, 0xFF00FF00u},
        {{0, 10, 0}, 0xFF00FF00u}, {{0, 0, 0}, 0xFF0000FFu}, {{0, 0, 10}, 0xFF0000FFu},
    };
    // Lighting is switched off so that the vertex colours show as given. Neither this state nor
    // the empty texture stage is put back afterwards.
    device->SetRenderState(platform::gfx::RenderState::Lighting, 0);
    device->SetTexture(0, nullptr);
    // The format must match LineVertex: three position floats, then one packed colour.
    device->SetFVF(platform::gfx::kFvfXyz | platform::gfx::kFvfDiffuse);
    device->DrawPrimitiveUP(platform::gfx::PrimitiveType::LineList, 3, lines, sizeof(LineVertex));
}

void Camera::DrawHudText(const HudTextItem& item, const char* text)
{
    if (!text) return;
    // A HUD number whose fonts are not available draws nothing; it does not fall back to the
    // camera's own font.
    Font* font = (item.font >= 1 && item.font <= 3) ? HudFont(item.font) : m_font.get();
    if (font) font->DrawText(float(item.x), float(item.y), item.colour, text, item.flags);
}
