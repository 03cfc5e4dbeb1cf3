#pragma once

#include <cstdint>

class Geom;
class NetObject;

// What a geom is to the contact rule. Sensors (the bit of value 2) ask for one contact, make no
// contact joints and only tell their owners; solid geoms push bodies apart.
enum GeomKind : std::int32_t {
    GeomSolid = 1,
    GeomSensor = 2,
};

// The record every geom in a space carries as its user data, so the contact rule finds the
// wrapper and the game object that is told of contacts. The level mesh has no owner.
struct GeomData {
    Geom* geom = nullptr;
    std::int32_t kind = GeomSolid;
    NetObject* owner = nullptr;
};

inline bool IsSensor(const GeomData& data) { return (data.kind & GeomSensor) != 0; }
