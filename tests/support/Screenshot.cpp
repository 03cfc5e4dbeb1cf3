/*
 * Saves the device's picture under a folder and prints where it went; by default that folder sits
 * beside QOR_RUN_DIR.
 */
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <iostream>

#include "render/GraphicsDevice.h"

namespace testsupport {

std::filesystem::path ScreenshotFolder() { return std::filesystem::path(QOR_RUN_DIR).parent_path() / "screenshots"; }

std::string SaveScreenshot(GraphicsDevice& graphics, const std::string& name, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    // The check is non-fatal, so the path is printed and returned even after a failed save.
    EXPECT_TRUE(graphics.SaveScreenshot(path.c_str())) << path;
    std::cout << "[ screenshot ] " << path << std::endl;
    return path;
}

}  // namespace testsupport
