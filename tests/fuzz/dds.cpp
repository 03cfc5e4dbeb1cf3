// The DDS reader over arbitrary bytes.
#include "fuzz/support/ImageChecks.h"
#include "platform/gfx/DdsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::gfx::Image image;
    std::string error;
    // Taken before the read, so that a successful read can be checked against it: ReadDds must not
    // accept bytes that IsDds refuses.
    const bool dds = platform::gfx::IsDds(data, size);
    if (!platform::gfx::ReadDds(data, size, image, error)) return 0;
    FUZZ_CHECK(dds);
    fuzz::CheckImage(image);
    return 0;
}
