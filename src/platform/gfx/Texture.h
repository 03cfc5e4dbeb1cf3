#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/DeviceResource.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Types.h"

namespace platform::gfx {

// A 2D, cube or volume texture. Textures made from images are upload-only; a 2D texture created
// empty in a 16- or 32-bit format can be locked level by level and written (the font paints its
// glyphs that way). Each texture has an id that is never reused, which is how device state and
// effect parameters refer to it.
class Texture : public DeviceResource {
public:
    // An empty lockable 2D texture; levels 0 gives a full chain.
    Texture(Device* device, int width, int height, int levels, PixelFormat format, uint32_t usage, Pool pool);
    // From a decoded image; levels as for the loader: 0 a full chain, else at most that many. Missing
    // levels are made with a box filter.
    Texture(Device* device, const Image& image, int levels);
    ~Texture() override;

    TextureType Type() const { return m_type; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Depth() const { return m_depth; }
    int Levels() const { return m_levels; }
    PixelFormat Format() const { return m_format; }
    uint64_t Id() const { return m_id; }
    bool IsValid() const { return m_name != 0; }

    Result LockRect(int level, LockedRect& out, uint32_t flags);
    Result UnlockRect(int level);

    // Internal to the layer.
    unsigned GlName() const { return m_name; }
    unsigned GlTarget() const;

private:
    void OnDeviceGone() override;
    void UploadLevel(int level);

    TextureType m_type = TextureType::Texture2D;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 1;
    int m_levels = 0;
    PixelFormat m_format = PixelFormat::A8R8G8B8;
    uint64_t m_id = 0;
    unsigned m_name = 0;
    std::vector<std::vector<uint8_t>> m_lockable;  // per level, for textures created empty
    int m_lockedLevel = -1;
};

}  // namespace platform::gfx
