#pragma once

#include <memory>

#include "math/Vector3.h"
#include "render/EmissionRecord.h"

class TextureHandle;

// The record the billboard renderer makes its particles from: camera-facing textured quads that
// grow by their rates. Times in ms, speeds in units per ms, sizes in world units. Every particle
// holds a reference to the texture for as long as it lives.
struct BillboardEmission : EmissionRecord {
    Vector3 position;
    Vector3 direction;
    Vector3 unused0;
    Vector3 unused1;
    Vector3 baseVelocity;
    float spread = 0.0f;
    float speedMin = 0.0f;
    float speedRange = 0.0f;
    float widthMin = 0.0f;
    float widthRange = 0.0f;
    float heightMin = 0.0f;
    float heightRange = 0.0f;
    float widthRateMin = 0.0f;
    float widthRateRange = 0.0f;
    float heightRateMin = 0.0f;
    float heightRateRange = 0.0f;
    float lifeMin = 0.0f;
    float lifeRange = 0.0f;
    std::shared_ptr<TextureHandle> texture;
};
