/*
 * Ties a directed emitter to the spark renderer with its own minimum size.
 */
#include "render/SparkEmitter.h"

#include "render/StandardRenderers.h"

SparkEmitter::SparkEmitter() : DirectedEmitter(m_record)
{
    SetRendererIndex(StandardRenderers::Spark);
    m_record.sizeMin = kDefaultSize;
}
