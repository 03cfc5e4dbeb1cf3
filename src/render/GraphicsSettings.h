#pragma once

#include <cstdint>

class ConfigFile;

// The settings the device is created with, read from and written to "data/config/gfxconfig.txt".
struct GraphicsSettings {
    int32_t width = 640;      // back buffer and client area, "width"
    int32_t height = 480;     // "height"
    bool waitvsync = false;   // present at the vertical blank, "waitvsync"
    bool fullscreen = false;  // "fullscreen"
    int32_t texturequality = 10;  // "texturequality": kept and saved, used by nothing
    bool enableshadows = true;    // "enableshadows": read by the shadows

    // Overrides each default that the file holds with the right type, in the order width,
    // height, fullscreen, waitvsync, enableshadows, texturequality.
    void ReadFrom(const ConfigFile& file);
    // Adds the six keys in the order width, height, fullscreen, waitvsync, enableshadows,
    // texturequality.
    void WriteTo(ConfigFile& file) const;

    bool operator==(const GraphicsSettings&) const = default;
};
