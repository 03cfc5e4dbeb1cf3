#pragma once

#include "math/Serializable.h"
#include "math/Vector3.h"

#include <cstdint>
#include <vector>

// A corner of the navigation mesh and the kept cells that use it.
class NavVertex : public Serializable {
public:
    // Position, then a u32 count and that many u16 cell indices.
    void Write(ByteStreamWriter& writer) override;
    // A count that the bytes left cannot hold fails the reader (nothing is resized for it); the
    // vertex changes only when it was read whole. Cell indices are checked by the mesh.
    void Read(ByteStreamReader& reader) override;

    // The fewest bytes a vertex takes in the stream: a position and an empty list.
    static constexpr std::uint32_t MinStreamBytes = 12 + 4;

    Vector3 position;
    std::vector<std::uint16_t> cells;
};

// Reads a u32 count and that many u16 entries into list, refusing (reader failed, list untouched)
// a count beyond the bytes left.
bool ReadIndexList(ByteStreamReader& reader, std::vector<std::uint16_t>& list);
void WriteIndexList(ByteStreamWriter& writer, const std::vector<std::uint16_t>& list);
