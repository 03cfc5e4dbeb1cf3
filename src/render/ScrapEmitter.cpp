/*
 * Sets up a directed emitter whose record goes to the scrap renderer.
 */
#include "render/ScrapEmitter.h"

#include "render/StandardRenderers.h"

ScrapEmitter::ScrapEmitter() : DirectedEmitter(m_record)
{
    SetRendererIndex(StandardRenderers::Scrap);
    m_record.sizeMin = kDefaultSize;
}
