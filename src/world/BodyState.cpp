#include "world/BodyState.h"

#include "app/Log.h"
#include "math/ByteStreamReader.h"
#include "world/OdeConvert.h"

#include <cmath>

namespace {

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool BodyState::IsValid() const
{
    const Quaternion& q = orientation;
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        return false;
    // The sum of squares of finite floats can still overflow; an infinite length is no rotation.
    const float lengthSquared = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared)) return false;
    // Nor is one too short for the body to scale to unit length (tiny components pass the test
    // above), which the body would refuse when the record is applied.
    dQuaternion unit;
    if (!odeconv::ToOdeQuaternion(q, unit)) return false;
    return IsFinite(position) && IsFinite(angularVelocity) && IsFinite(linearVelocity);
}

void BodyState::Read(ByteStreamReader& reader)
{
    BodyState read;
    if (!ReadVector3(reader, read.position) || !ReadQuaternion(reader, read.orientation) ||
        !ReadVector3(reader, read.angularVelocity) || !ReadVector3(reader, read.linearVelocity))
        return;
    if (!read.IsValid()) {
        qlog::Write("<BodyState::Read>Body state with a non-finite value or no rotation dropped.\n");
        reader.SetFailed();
        return;
    }
    *this = read;
}
