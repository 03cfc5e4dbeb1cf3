#include "render/Material.h"

#include "render/FileRecords.h"

bool Material::LoadFrom(const MaterialRecord& record)
{
    values = record.values;
    blocks = record.blocks;
    texture.Release();
    const std::string name = record.TextureName();
    // No name is no texture, not a failed look-up.
    if (name.empty()) return false;
    return texture.Load(name, 0, 0);
}
