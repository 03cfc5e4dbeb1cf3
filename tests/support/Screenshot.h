#pragma once

// The frames the drawing tests keep for a person to look at: saved as PNG, and their path said on
// the test's output.
#include <filesystem>
#include <string>

class GraphicsDevice;

namespace testsupport {

// build/screenshots/, beside the run folder.
std::filesystem::path ScreenshotFolder();

// The device's back buffer saved as folder/name (the folder made when missing); a failed save
// fails the test. The file's path.
std::string SaveScreenshot(GraphicsDevice& graphics, const std::string& name,
                           const std::filesystem::path& folder = ScreenshotFolder());

}  // namespace testsupport
