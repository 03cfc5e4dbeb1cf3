/*
 * Ties a handle to one counted reference in the model manager: Load takes it, Release or the
 * destructor gives it back, and a move passes it on without touching the count. In between, the
 * handle keeps just a weak pointer and locks it anew whenever the model is needed. The car
 * overload of Draw gathers the poses for the other one, which does the drawing.
 */
#include "render/ModelHandle.h"

#include <algorithm>
#include <array>

#include "render/Model.h"
#include "render/ModelManager.h"
#include "render/SetWorldMatrix.h"
#include "world/CarPhysics.h"

ModelHandle::~ModelHandle()
{
    Release();
}

ModelHandle::ModelHandle(ModelHandle&& other) noexcept : ResourceHandle(), m_model(std::move(other.m_model))
{
    other.m_model.reset();
}

ModelHandle& ModelHandle::operator=(ModelHandle&& other) noexcept
{
    if (this != &other) {
        Release();
        m_model = std::move(other.m_model);
        other.m_model.reset();
    }
    return *this;
}

bool ModelHandle::Load(std::string_view name)
{
    // The old reference goes first, so a failed load leaves the handle empty.
    Release();
    ModelManager* manager = ModelManager::Instance();
    Model* model = manager ? manager->Load(name) : nullptr;
    if (!model) return false;
    m_model = model->weak_from_this();
    return true;
}

void ModelHandle::Release()
{
    // A model destroyed by the manager took its reference with it.
    if (std::shared_ptr<Model> model = m_model.lock())
        if (ModelManager* manager = ModelManager::Instance()) manager->Release(model.get());
    m_model.reset();
}

// The lock ends with this call, so the raw pointer is good only while the manager keeps the model.
Model* ModelHandle::Get() const
{
    return m_model.lock().get();
}

void ModelHandle::Draw(const BodyTransform& chassis, std::span<const BodyTransform> wheels) const
{
    const Model* model = Get();
    if (!model) return;
    model->Draw(chassis.position, chassis.rotation);
    // With 4 wheels and a model of 3 sub-meshes, 3 are drawn.
    const std::size_t count = std::min({wheels.size(), kMaxWheels, std::size_t(model->SubMeshCount())});
    for (std::size_t i = 0; i < count; ++i) {
        // The sub-mesh draws with the world transform already set, so this has to come first.
        SetWorldMatrix(Model::WorldFromRotation(wheels[i].position, wheels[i].rotation));
        model->SubMesh(static_cast<std::uint32_t>(i)).Draw(*model);
    }
}

void ModelHandle::Draw(const CarPhysics& car) const
{
    BodyTransform chassis;
    car.GetChassisTransform(chassis.position, chassis.rotation);
    std::array<BodyTransform, kMaxWheels> wheels;
    const std::size_t count = std::min(car.GetWheelCount(), kMaxWheels);
    for (std::size_t i = 0; i < count; ++i) car.GetWheelTransform(i, wheels[i].position, wheels[i].rotation);
    Draw(chassis, std::span<const BodyTransform>(wheels.data(), count));
}
