/*
 * Points the base at its own record and presets renderer and size.
 */
#include "render/FlareEmitter.h"

#include "render/StandardRenderers.h"

FlareEmitter::FlareEmitter() : DirectedEmitter(m_record)
{
    SetRendererIndex(StandardRenderers::Flare);
    m_record.sizeMin = kDefaultSize;
}
