#pragma once

#include "render/DirectedEmitter.h"
#include "render/EmissionParams.h"

// Flames for the flare renderer (rocket trails, bullet strikes, fires).
class FlareEmitter : public DirectedEmitter {
public:
    static constexpr float kDefaultSize = 1.5f;

    FlareEmitter();

private:
    EmissionParams m_record;
};
