/*
 * Ties a directed emitter to the smoke renderer with a preset minimum size.
 */
#include "render/SmokeEmitter.h"

#include "render/StandardRenderers.h"

SmokeEmitter::SmokeEmitter() : DirectedEmitter(m_record)
{
    SetRendererIndex(StandardRenderers::Smoke);
    m_record.sizeMin = kDefaultSize;
}
