// The texture decoder over arbitrary bytes: whatever format the contents claim (PNG, JPEG, TGA,
// BMP, DDS).
#include "fuzz/support/ImageChecks.h"
#include "platform/gfx/TextureLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::gfx::Image image;
    std::string error;
    if (platform::gfx::DecodeImage(data, size, image, error)) fuzz::CheckImage(image);
    return 0;
}
