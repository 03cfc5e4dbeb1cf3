#pragma once

#include "render/DirectedEmitter.h"
#include "render/EmissionParams.h"

// Smoke for the smoke renderer (exhausts, trails, burning wrecks).
class SmokeEmitter : public DirectedEmitter {
public:
    static constexpr float kDefaultSize = 1.5f;

    SmokeEmitter();

private:
    EmissionParams m_record;
};
