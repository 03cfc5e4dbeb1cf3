#pragma once

#include <cstdint>

// The registry indices of the six standard particle renderers, -1 until they are first
// registered. Emitters take their renderer from here.
struct StandardRenderers {
    static inline std::int32_t Smoke = -1;
    static inline std::int32_t Flare = -1;
    static inline std::int32_t Scrap = -1;
    static inline std::int32_t Spark = -1;
    static inline std::int32_t Model = -1;
    static inline std::int32_t Billboard = -1;
};

// Deletes the registered renderers with their particles, then creates and registers "Smoke",
// "Flare", "Scrap", "Spark", "Model" and "Billboard" in that order, keeping each index above (0
// to 5, the same every time). Needs the graphics device for the renderers' textures and effects.
// Nothing happens without a particle system.
void RegisterStandardRenderers();
