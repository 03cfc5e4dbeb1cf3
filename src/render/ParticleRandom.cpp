#include "render/ParticleRandom.h"

#include <random>

namespace {

std::mt19937& Engine()
{
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

}  // namespace

float ParticleRandom::Unit()
{
    // The engine's whole output range divided by its largest value reaches both 0 and 1.
    constexpr double kLargest = double(std::mt19937::max());
    return float(double(Engine()()) / kLargest);
}

void ParticleRandom::Seed(std::uint32_t seed)
{
    Engine().seed(seed);
}
