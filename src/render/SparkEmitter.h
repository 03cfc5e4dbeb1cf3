#pragma once

#include "render/DirectedEmitter.h"
#include "render/EmissionParams.h"

// Sparks for the spark renderer (blasts, nitro, walls, health packs); the colours are read too.
class SparkEmitter : public DirectedEmitter {
public:
    static constexpr float kDefaultSize = 3.0f;

    SparkEmitter();

private:
    EmissionParams m_record;
};
