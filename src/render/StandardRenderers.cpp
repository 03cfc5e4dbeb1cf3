/*
 * Fills the particle system with its standard renderers and publishes the index of each, which
 * emitters such as SmokeEmitter read when constructed, so registration has to come before them.
 */
#include "render/StandardRenderers.h"

#include <memory>

#include "render/BillboardRenderer.h"
#include "render/DebrisRenderer.h"
#include "render/FlareRenderer.h"
#include "render/ParticleSystem.h"
#include "render/ScrapRenderer.h"
#include "render/SmokeRenderer.h"
#include "render/SparkRenderer.h"

void RegisterStandardRenderers()
{
    ParticleSystem* system = ParticleSystem::Instance();
    if (!system) return;
    // Emptying the registry first restarts the numbering. The order below then decides the
    // indices, Smoke 0 to Billboard 5, so moving a line renumbers the renderers.
    system->ClearRenderers();
    StandardRenderers::Smoke = system->RegisterRenderer("Smoke", std::make_unique<SmokeRenderer>());
    StandardRenderers::Flare = system->RegisterRenderer("Flare", std::make_unique<FlareRenderer>());
    StandardRenderers::Scrap = system->RegisterRenderer("Scrap", std::make_unique<ScrapRenderer>());
    StandardRenderers::Spark = system->RegisterRenderer("Spark", std::make_unique<SparkRenderer>());
    StandardRenderers::Model = system->RegisterRenderer("Model", std::make_unique<DebrisRenderer>());
    StandardRenderers::Billboard = system->RegisterRenderer("Billboard", std::make_unique<BillboardRenderer>());
}
