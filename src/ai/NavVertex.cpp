/*
 * Reads and writes mesh corners and their counted index lists, both readers filling locals first
 * so that a failure midway leaves the destination as it was.
 */
#include "ai/NavVertex.h"

#include "app/Log.h"
#include "math/ByteStreamReader.h"
#include "math/ByteStreamWriter.h"

bool ReadIndexList(ByteStreamReader& reader, std::vector<std::uint16_t>& list)
{
    std::uint32_t count = 0;
    if (!reader.ReadUInt32(count)) return false;
    // Doubled in 64 bits, since a count of 0x80000000 would wrap to 0 in 32 bits and pass; checked
    // before the count sizes an allocation.
    if (std::uint64_t{count} * 2 > reader.Remaining()) {
        qlog::Printf("{NavMesh::Read} A list of %u indices does not fit the %u bytes left.\n",
                     static_cast<unsigned>(count), static_cast<unsigned>(reader.Remaining()));
        reader.SetFailed();
        return false;
    }
    std::vector<std::uint16_t> read(count);
    for (std::uint16_t& index : read)
        if (!reader.ReadUInt16(index)) return false;
    list = std::move(read);
    return true;
}

void WriteIndexList(ByteStreamWriter& writer, const std::vector<std::uint16_t>& list)
{
    writer.WriteUInt32(static_cast<std::uint32_t>(list.size()));
    for (std::uint16_t index : list) writer.WriteUInt16(index);
}

void NavVertex::Write(ByteStreamWriter& writer)
{
    WriteVector3(writer, position);
    WriteIndexList(writer, cells);
}

void NavVertex::Read(ByteStreamReader& reader)
{
    Vector3 readPosition;
    std::vector<std::uint16_t> readCells;
    // Position comes before the list, as written, and a failed position stops the list from being
    // read.
    if (!ReadVector3(reader, readPosition) || !ReadIndexList(reader, readCells)) return;
    position = readPosition;
    cells = std::move(readCells);
}
