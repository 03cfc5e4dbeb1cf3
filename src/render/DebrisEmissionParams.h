#pragma once

#include <string>

#include "render/EmissionParams.h"

// The record of a debris emitter: the head of the emission parameters and the name of the model
// each flying piece is drawn with (the size and colour fields are not read).
struct DebrisEmissionParams : EmissionParams {
    std::string modelName;
};
