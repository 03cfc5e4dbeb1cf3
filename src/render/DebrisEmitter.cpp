/*
 * Stores the model name in its own record and sends that record to the renderer index
 * StandardRenderers::Model holds at the call.
 */
#include "render/DebrisEmitter.h"

#include <string>

#include "render/ParticleSystem.h"
#include "render/StandardRenderers.h"

DebrisEmitter::DebrisEmitter(std::string_view modelName) : DirectedEmitter(m_record)
{
    m_record.modelName = std::string(modelName);
}

void DebrisEmitter::Emit(std::uint32_t count)
{
    if (ParticleSystem* system = ParticleSystem::Instance())
        system->Emit(static_cast<std::uint32_t>(StandardRenderers::Model), &m_record, count);
}
