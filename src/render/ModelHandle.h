#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "render/ResourceHandle.h"

class CarPhysics;
class Model;

// Where the physics has put one body: its position and its rotation rows (column-vector form).
struct BodyTransform {
    Vector3 position;
    Matrix4 rotation;
};

// A counted reference to a model of the model manager. It observes the model rather than owning
// it: once the manager has destroyed the model (ReleaseAll at the end of a game), the handle reads
// as empty, draws nothing and releases nothing.
class ModelHandle : public ResourceHandle {
public:
    // A car draws at most this many wheels.
    static constexpr std::size_t kMaxWheels = 6;

    ModelHandle() = default;
    ~ModelHandle() override;
    ModelHandle(ModelHandle&& other) noexcept;
    ModelHandle& operator=(ModelHandle&& other) noexcept;

    // Takes a reference to the named model, giving back the one held before. True when the model
    // exists.
    bool Load(std::string_view name);
    void Release() override;

    // The model, or null when the handle is empty or its model has been destroyed.
    Model* Get() const;
    Model* operator->() const { return Get(); }
    bool IsEmpty() const { return Get() == nullptr; }
    explicit operator bool() const { return Get() != nullptr; }

    // Draws a car: the main mesh at the chassis (queued as a shadow caster), then sub-mesh i at
    // wheel i for every wheel the model and the car both have, at most six. Wheels cast no shadow.
    void Draw(const BodyTransform& chassis, std::span<const BodyTransform> wheels) const;
    // The same with the poses of a car's chassis and wheels.
    void Draw(const CarPhysics& car) const;

private:
    std::weak_ptr<Model> m_model;
};
