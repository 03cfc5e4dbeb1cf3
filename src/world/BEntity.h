#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "world/Geom.h"
#include "world/NetObject.h"

#include <cstdint>
#include <memory>
#include <string_view>

class EntityManager;
class ModelHandle;

// The base of every world entity (crates, vehicles, projectiles, props): an id, a pose, a model,
// a collision geom, and the two flags of the network replication. An entity lives in its kind's
// pool of the EntityManager, gets its id when it is mapped there, runs Spawn when its add event
// is handled, then Update on the host or UpdateRemote on a client once a frame, and ends with
// Release. Kinds set their own type tag.
//
// An entity is what its geom's user data and the network messages point at, so it is neither
// copied nor moved.
class BEntity : public NetObject {
public:
    // The id of an entity that has not been mapped yet.
    static constexpr std::int32_t NoId = -1;

    // Stops the sounds that still belong to it, releases the model and destroys the geom.
    ~BEntity() override;

    BEntity(const BEntity&) = delete;
    BEntity& operator=(const BEntity&) = delete;

    // Every kind's record starts with these; the base writes and reads nothing.
    void Write(ByteStreamWriter& writer) override;
    void Read(ByteStreamReader& reader) override;

    // The orientation matrix from direction and up (the identity when they make no basis).
    virtual void UpdateMatrix();
    virtual void SetPosition(const Vector3& position);
    virtual void SetDirection(const Vector3& direction);
    virtual void SetUp(const Vector3& up);
    virtual void SetMatrix(const Matrix4& matrix);
    virtual const Matrix4& GetMatrix() const;
    virtual const Vector3& GetPosition() const;
    virtual const Vector3& GetDirection() const;
    virtual const Vector3& GetUp() const;
    virtual Vector3 GetVelocity() const = 0;
    // The owned collision geom, or null. Drawing skips entities whose geom's box is out of view.
    virtual Geom* GetGeom() const;
    // The box the view test of the drawing uses: the geom's by default. False when the entity has
    // none (it is then always drawn).
    virtual bool GetCullingBox(Vector3& min, Vector3& max) const;
    virtual void Draw() = 0;
    // Destroys the entity and gives its memory back to its pool: each kind implements it as
    // EntityManager::Instance()->Delete(this).
    virtual void Release() = 0;
    // The authoritative update, on the host.
    virtual void Update() = 0;
    // The update of a copy on a network client.
    virtual void UpdateRemote() = 0;
    // Takes the network state of another entity of the same kind, then releases it.
    virtual void CopyFrom(BEntity& other) = 0;
    // Loads the model, builds the geom and physics, starts sounds and effects; false when the
    // entity cannot take part.
    virtual bool Spawn() = 0;
    // Stops sounds and destroys the physics.
    virtual void Cleanup() = 0;

    // Gives back a model held before, then takes a reference to the named model. On failure
    // (logged) the entity is left without any model.
    bool LoadModel(std::string_view name);
    // Gives the model back (when one is held) and leaves none.
    void ReleaseModel();
    // The model handle, or null when the entity has no model.
    ModelHandle* GetModel() const { return m_model.get(); }

    // Takes ownership of the geom (destroying one held before); null leaves none.
    void SetGeom(std::unique_ptr<Geom> geom);

    std::int32_t GetId() const { return m_id; }
    // A number no other entity of this process has had: it tells an entity from a later one that
    // the pool built at the same address.
    std::uint64_t GetSerial() const { return m_serial; }

    float GetHitSoundTimer() const { return m_hitSoundTimer; }
    void SetHitSoundTimer(float ms) { m_hitSoundTimer = ms; }

    bool IsRefreshed() const { return m_refreshed; }
    void SetRefreshed(bool refreshed) { m_refreshed = refreshed; }
    bool IsRemovalPending() const { return m_removalPending; }
    void SetRemovalPending(bool pending) { m_removalPending = pending; }

protected:
    BEntity();
    explicit BEntity(std::int32_t type);

    Vector3 m_position;
    Vector3 m_direction{0.0f, 0.0f, 1.0f};
    Vector3 m_up{0.0f, 1.0f, 0.0f};
    Matrix4 m_matrix;
    float m_hitSoundTimer = 0.0f;
    std::unique_ptr<ModelHandle> m_model;
    std::unique_ptr<Geom> m_geom;

private:
    friend class EntityManager;
    void SetId(std::int32_t id) { m_id = id; }

    std::int32_t m_id = NoId;
    std::uint64_t m_serial;
    bool m_refreshed = false;
    bool m_removalPending = false;
};
