#pragma once

#include <string_view>

#include "render/DebrisEmissionParams.h"
#include "render/DirectedEmitter.h"

// Flying pieces of a small model (clods of dirt from a blast) for the debris renderer, whose
// index is read at every emission.
class DebrisEmitter : public DirectedEmitter {
public:
    explicit DebrisEmitter(std::string_view modelName);

    void Emit(std::uint32_t count) override;
    const DebrisEmissionParams& GetDebrisParams() const { return m_record; }

private:
    DebrisEmissionParams m_record;
};
