#pragma once

#include "math/Quaternion.h"
#include "math/Serializable.h"
#include "math/Vector3.h"

// A received body-state record (position, orientation, angular and linear velocity, as a
// RigidBody writes it), held until the entity applies it to its body. Nothing is written: the
// live body writes its own state.
class BodyState : public Serializable {
public:
    // Size of the record on the wire: 13 big-endian 32-bit floats.
    static constexpr unsigned RecordSize = 52;

    // Reads one record whole or not at all. A value that is not finite, or an orientation of
    // (near) zero length that no body can take, makes the record malformed: it is logged, the reader is put into its failed
    // state (so the message it came in is dropped) and this state keeps what it had. Running out
    // of data throws from the reader, also leaving this state unchanged.
    void Read(ByteStreamReader& reader) override;

    // False when any value is not finite or the orientation is too short to scale to unit length.
    bool IsValid() const;

    Vector3 position;
    Quaternion orientation;  // identity at construction
    Vector3 angularVelocity;
    Vector3 linearVelocity;
};
