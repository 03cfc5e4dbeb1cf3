#pragma once

#include "render/DirectedEmitter.h"
#include "render/EmissionParams.h"

// Scrap for the scrap renderer, which shows nothing.
class ScrapEmitter : public DirectedEmitter {
public:
    static constexpr float kDefaultSize = 1.0f;

    ScrapEmitter();

private:
    EmissionParams m_record;
};
