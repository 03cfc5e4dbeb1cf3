#pragma once

class ByteStreamReader;
class ByteStreamWriter;

// Anything that travels in a network message or a saved record writes itself to a byte stream and
// reads itself back in the same order. The base carries no data and does nothing.
class Serializable {
public:
    virtual void Write(ByteStreamWriter& /*writer*/) {}
    virtual void Read(ByteStreamReader& /*reader*/) {}
    virtual ~Serializable() = default;

protected:
    Serializable() = default;
    Serializable(const Serializable&) = default;
    Serializable& operator=(const Serializable&) = default;
};
