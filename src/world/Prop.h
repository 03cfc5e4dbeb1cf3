#pragma once

#include "world/BEntity.h"
#include "world/BodyState.h"
#include "world/RigidBody.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DirectedEmitter;

// A physical object placed in the world: the barrels, boxes and pillars a level stands about, and
// the wall the Shield Wall item raises. Its kind decides whether it moves, breaks or blows up.
// Props are pushed by shots and explosions, hurt by hard knocks, and removed when they break or
// fall out of the world. The host simulates them; clients copy their pose from the snapshots.
//
// The wall stands still: it has no body at all, only its geom where it was put, so nothing (not
// gravity, not a shot, not a snapshot's velocity) moves it on the host or on any client.
class Prop : public BEntity {
public:
    enum Kind : std::int32_t {
        KindWall = 0,        // the Shield Wall: still, removed when broken
        KindBreakable = 1,   // moves, removed when broken
        KindSolid = 2,       // moves, never breaks
        KindExplosive = 3,   // moves, blows up when broken
        KindInert = 255,     // moves, never breaks
    };
    // Below this height a prop has left the world.
    static constexpr float FallLimit = -400.0f;
    // The explosion a broken explosive prop leaves (the largest).
    static constexpr std::int32_t BlastKind = 12;
    // Knocks below this closing speed do no harm.
    static constexpr int HarmlessClosingSpeed = 26;
    // The shortest gap between two impact sounds, milliseconds.
    static constexpr float HitSoundGap = 150.0f;
    // The longest model name a prop takes (what a level file holds).
    static constexpr std::size_t MaxModelNameLength = 99;
    // A shot's push acts for one physics step; its strength is meant for a step of this length
    // (seconds), so the same shot moves a prop as far whatever the frame rate.
    static constexpr float PushReferenceStep = 1.0f / 60.0f;

    // What a prop needs of the weapons: an explosion of a kind at a place, owned by nobody (0).
    // Empty: a broken explosive prop is removed without a blast.
    struct Links {
        std::function<void(std::int32_t ownerId, const Vector3& position, std::int32_t kind)> createExplosion;
    };
    static void SetLinks(Links links);
    static const Links& GetLinks();

    Prop();
    ~Prop() override;

    // Kind, model, pose and numbers, before the prop is registered with the server: the model's
    // pivot lands on position. False (logged) for a kind or model name that is not ours, a mass
    // the physics cannot take, or a model that does not load; the caller then releases the prop.
    bool Setup(std::int32_t kind, std::string_view modelName, const Vector3& position, const Vector3& direction,
               const Vector3& up, float mass, std::int32_t health);

    // The geom from the model's bounding volume, the body (none for the wall), and the model's
    // emitters. False when the model or the geom cannot be made.
    bool Spawn() override;
    void Update() override;
    void UpdateRemote() override;
    // The same with the game clock's frame time given (milliseconds).
    void UpdateFor(float frameMs);
    void UpdateRemoteFor(float frameMs);
    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override;
    Vector3 GetVelocity() const override;
    void Draw() override;
    void Release() override;
    void Cleanup() override;

    // The prop record: kind, model name, mass and the body state. A record whose kind or model
    // name is not one a prop can have, whose mass the physics cannot take or whose body state is
    // malformed is refused whole: logged, the reader failed, this prop unchanged.
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;
    // The body (or, for the wall, the geom) takes the received state.
    void ApplyNetworkState();
    void CopyFrom(BEntity& other) override;

    // A network client's own copy of a prop the host's message carries: allocated, its record
    // read, spawned and placed by the received state. Null when that fails (logged, anything
    // allocated released; an unreadable record leaves the reader failed).
    static BEntity* MakeReceived(ByteStreamReader& reader);
    // A copy that has read a newer record takes its state.
    static void RefreshReceived(BEntity& entity);

    static bool IsKnownKind(std::int32_t kind);
    // A plain name inside the models folder: not empty, not too long, printable, without a
    // folder separator, a drive colon or "..".
    static bool IsPlainModelName(std::string_view name);
    // The kinds that go when their health runs out.
    static bool Breaks(std::int32_t kind) { return kind == KindWall || kind == KindBreakable || kind == KindExplosive; }

    std::int32_t GetKind() const { return m_kind; }
    bool IsStatic() const { return m_kind == KindWall; }
    const std::string& GetModelName() const { return m_modelName; }
    std::int32_t GetHealth() const { return m_health; }
    void SetHealth(std::int32_t health) { m_health = health; }
    float GetMass() const { return m_mass; }
    // The body, or null (the wall, or before the spawn).
    RigidBody* GetBody() const { return m_body.get(); }
    const BodyState& GetReceivedState() const { return m_received; }
    std::size_t GetEmitterCount() const { return m_emitters.size(); }

private:
    // What host and client alike do each frame: the contacts of steps gone by forgotten, the
    // hit sound's timer and the draw matrix.
    void AdvanceFrame(float frameMs);
    void AddHealth(int amount);
    void PushedBy(const BEntity& shot, float force, std::int32_t kind, const Vector3& position);
    void ReleaseEmitters();
    // Whether a touch by this entity starts a new knock (it did not touch in the last step).
    bool IsNewContact(const BEntity& other);
    Vector3 DrawPosition() const;
    Matrix4 DrawRotation() const;

    std::int32_t m_kind = KindInert;
    std::string m_modelName;
    // Kept wide: a level may give up to 65535, and knocks and shots must not wrap it.
    std::int32_t m_health = 0;
    float m_mass = 0.0f;
    std::unique_ptr<RigidBody> m_body;
    BodyState m_received;
    std::vector<DirectedEmitter*> m_emitters;
    // Physics steps seen, and the step each entity (by serial) last touched in: a knock counts
    // once however many of a car's shapes meet the prop, and however many steps they stay.
    std::uint64_t m_contactStep = 1;
    std::map<std::uint64_t, std::uint64_t> m_contacts;
};
