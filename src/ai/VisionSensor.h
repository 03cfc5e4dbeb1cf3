#pragma once

#include "app/Event.h"
#include "world/BoxGeom.h"
#include "world/NetObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class BEntity;
class Matrix4;

// A box that collects the entities inside it while it is enabled: the computer driver's eyes, and
// the homing rocket's target finder. It passes over its owner, bullets, entities on their way out
// and anything that is not a crate, car, shot or prop; it keeps the ids in the order of contact,
// repeats and all.
class VisionSensor : public NetObject {
public:
    static constexpr float AheadDistance = 120.0f;

    VisionSensor() : NetObject(TypeSensor) {}
    ~VisionSensor() override;
    VisionSensor(const VisionSensor&) = delete;
    VisionSensor& operator=(const VisionSensor&) = delete;

    void Write(ByteStreamWriter&) override {}
    void Read(ByteStreamReader&) override {}
    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override;

    // A new box of those lengths in the physics world's space, AheadDistance in front of the
    // entity with its rotation, disabled. False (logged, no box) without a physics world.
    bool Attach(const BEntity* owner, float xLength, float yLength, float zLength);
    // Empties the list and deletes the box.
    void Detach();

    void Enable();
    void Disable();
    bool IsEnabled() const;
    // Moves the box (nothing when there is none or the pose is refused).
    void Place(const Vector3& centre, const Matrix4& rotation);

    std::vector<std::int32_t>& Ids() { return m_ids; }
    const BEntity* GetOwner() const { return m_owner; }
    BoxGeom* GetBox() const { return m_box.get(); }

private:
    std::vector<std::int32_t> m_ids;
    const BEntity* m_owner = nullptr;
    std::unique_ptr<BoxGeom> m_box;
};

// The box is on for one physics step: enabled at one dispatch, off at the next. The events hold
// the sensor weakly, so a car that goes between the two leaves nothing to touch.
class VisionOnEvent : public Event {
public:
    explicit VisionOnEvent(std::weak_ptr<VisionSensor> sensor) : m_sensor(std::move(sensor)) {}
    void HandleEvent() override;

private:
    std::weak_ptr<VisionSensor> m_sensor;
};

class VisionOffEvent : public Event {
public:
    explicit VisionOffEvent(std::weak_ptr<VisionSensor> sensor) : m_sensor(std::move(sensor)) {}
    void HandleEvent() override;

private:
    std::weak_ptr<VisionSensor> m_sensor;
};
