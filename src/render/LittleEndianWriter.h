#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "math/Vector3.h"

// The writing side of BinaryFile: little-endian, packed values appended to a byte buffer, in the
// layout the model and level readers decode field by field. The asset generator and the test
// fixtures write their files with it.
class LittleEndianWriter {
public:
    void U8(std::uint8_t v) { data.push_back(v); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I32(std::int32_t v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void Vec(float x, float y, float z)
    {
        F32(x);
        F32(y);
        F32(z);
    }
    void Vec(const Vector3& v) { Vec(v.x, v.y, v.z); }
    void Fill(std::size_t n, std::uint8_t v) { data.insert(data.end(), n, v); }
    void Zeros(std::size_t n) { Fill(n, 0); }
    void Raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        data.insert(data.end(), b, b + n);
    }
    // A name in a fixed field of size bytes, padded with zeros (cut when longer).
    void Name(const std::string& name, std::size_t size)
    {
        const std::size_t n = std::min(name.size(), size);
        Raw(name.data(), n);
        Zeros(size - n);
    }

    std::size_t Size() const { return data.size(); }
    std::vector<std::uint8_t>& Data() { return data; }

    std::vector<std::uint8_t> data;
};
