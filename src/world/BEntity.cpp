/*
 * Gives world objects their pose, an optional collision geom and an optional model. The pose
 * setters only store their value: the matrix changes through UpdateMatrix or SetMatrix, so callers
 * must refresh it after turning an entity. The geom and the model are owned here and end with the
 * entity.
 */
#include "world/BEntity.h"

#include "app/Log.h"
#include "render/ModelHandle.h"
#include "sound/SoundManager.h"

#include <atomic>
#include <new>
#include <string>
#include <utility>

namespace {

// Serials start at 1 and differ for each entity of the process, even when the pool reuses an
// address. Relaxed order is enough, because only the uniqueness of the number matters.
std::uint64_t NextSerial()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

BEntity::BEntity() : m_serial(NextSerial()) {}

BEntity::BEntity(std::int32_t type) : NetObject(type), m_serial(NextSerial()) {}

BEntity::~BEntity()
{
    // A kind's Cleanup stops its sounds; whatever still plays for this entity ends here, before
    // the pool can hand the address to another one.
    if (SoundManager* sound = SoundManager::Instance()) sound->StopSoundsOf(this);
    ReleaseModel();
}

// Adds nothing to the NetObject data, so the pose is not sent from here. A field added here needs
// its match in Read, in the same order.
void BEntity::Write(ByteStreamWriter& writer)
{
    NetObject::Write(writer);
}

void BEntity::Read(ByteStreamReader& reader)
{
    NetObject::Read(reader);
}

// Builds the matrix from direction and up alone; m_position is not put into it.
void BEntity::UpdateMatrix()
{
    Matrix4 matrix;
    matrix.SetBasis(m_direction, m_up);
    SetMatrix(matrix);
}

void BEntity::SetPosition(const Vector3& position) { m_position = position; }
void BEntity::SetDirection(const Vector3& direction) { m_direction = direction; }
void BEntity::SetUp(const Vector3& up) { m_up = up; }
void BEntity::SetMatrix(const Matrix4& matrix) { m_matrix = matrix; }
const Matrix4& BEntity::GetMatrix() const { return m_matrix; }
const Vector3& BEntity::GetPosition() const { return m_position; }
const Vector3& BEntity::GetDirection() const { return m_direction; }
const Vector3& BEntity::GetUp() const { return m_up; }
Geom* BEntity::GetGeom() const { return m_geom.get(); }

bool BEntity::GetCullingBox(Vector3& min, Vector3& max) const
{
    const Geom* geom = GetGeom();
    // A wrapper that holds no physics geom has no box to test.
    if (!geom || !geom->GetId()) return false;
    geom->GetAABB(min, max);
    return true;
}

// The previous geom is destroyed here; passing null leaves the entity without one, and
// GetCullingBox then returns false without touching its outputs.
void BEntity::SetGeom(std::unique_ptr<Geom> geom)
{
    m_geom = std::move(geom);
}

bool BEntity::LoadModel(std::string_view name)
{
    // The old model goes first, so a failed load leaves the entity with no model and not with the
    // previous one.
    ReleaseModel();
    std::unique_ptr<ModelHandle> handle;
    try {
        handle = std::make_unique<ModelHandle>();
    } catch (const std::bad_alloc&) {
        qlog::Write("<BEntity::LoadModel>Failed to Allocate a model.\n");
        return false;
    }
    if (!handle->Load(name)) {
        qlog::Write("<BEntity::LoadModel>Failed to load model" + std::string(name) + "\n");
        return false;
    }
    // The handle is stored only after a successful load, so m_model is either empty or loaded.
    m_model = std::move(handle);
    return true;
}

void BEntity::ReleaseModel()
{
    if (!m_model) return;
    // The handle's own Release has to run before the reset deletes it; with no model the call does
    // nothing, so repeating it is harmless.
    m_model->Release();
    m_model.reset();
}
