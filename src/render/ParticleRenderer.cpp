/*
 * Picks directions at random from the engine that all particle effects share.
 */
#include "render/ParticleRenderer.h"

#include "math/Matrix4.h"
#include "render/ParticleRandom.h"

Vector3 ParticleRenderer::EmissionDirection(const Vector3& axis, float spread)
{
    // A spread of 0.5 gives angles from -0.25 to 0.25.
    const float half = spread / 2.0f;
    const float x = ParticleRandom::Unit() * spread - half;
    const float y = ParticleRandom::Unit() * spread - half;
    Matrix4 rotation;
    rotation.SetEulerRotation(x, y, 0.0f);
    return rotation.RotateVector(axis);
}
