/*
 * Carries the graphics options between memory and the configuration file, each member under a key
 * that is spelled the same for reading and writing.
 */
#include "render/GraphicsSettings.h"

#include "app/ConfigFile.h"

void GraphicsSettings::ReadFrom(const ConfigFile& file)
{
    file.Get("width", width);
    file.Get("height", height);
    file.Get("fullscreen", fullscreen);
    file.Get("waitvsync", waitvsync);
    file.Get("enableshadows", enableshadows);
    file.Get("texturequality", texturequality);
}

void GraphicsSettings::WriteTo(ConfigFile& file) const
{
    // The type tag has to match the member behind the address: Int for int32_t, Bool for bool.
    file.Set(ConfigValueType::Int, "width", &width);
    file.Set(ConfigValueType::Int, "height", &height);
    file.Set(ConfigValueType::Bool, "fullscreen", &fullscreen);
    file.Set(ConfigValueType::Bool, "waitvsync", &waitvsync);
    file.Set(ConfigValueType::Bool, "enableshadows", &enableshadows);
    file.Set(ConfigValueType::Int, "texturequality", &texturequality);
}
