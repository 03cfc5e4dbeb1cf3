/*
 * Reads a window's pixels over a fresh X connection for each capture and writes such pictures to
 * disk. Failures handled here leave the picture empty, so callers test Ok() before using At().
 */
#include "support/WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gfx/ImageWriter.h"

namespace testsupport {

WindowPicture CaptureWindow(const std::string& display, const std::string& windowId)
{
    WindowPicture picture;
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return picture;
    // An empty or non-numeric id parses to 0, which the check below rejects.
    const ::Window window = ::Window(std::strtoul(windowId.c_str(), nullptr, 10));
    XWindowAttributes attributes{};
    if (window && XGetWindowAttributes(dpy, window, &attributes) && attributes.width > 0 && attributes.height > 0) {
        XImage* image = XGetImage(dpy, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                                  ZPixmap);
        if (image) {
            // The size is set only once the image is there, so Ok() also means that the pixels
            // were filled in.
            picture.width = attributes.width;
            picture.height = attributes.height;
            picture.argb.resize(size_t(picture.width) * size_t(picture.height));
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                    picture.argb[size_t(y) * size_t(picture.width) + size_t(x)] =
                        0xff000000u | (uint32_t(XGetPixel(image, x, y)) & 0x00ffffffu);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(dpy);
    return picture;
}

bool SavePicture(const WindowPicture& picture, const std::string& path)
{
    if (!picture.Ok()) return false;
    // The error code keeps a failure to make the folder from throwing; the write below then
    // decides the result.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return platform::gfx::WriteImageFile(path, picture.width, picture.height, picture.argb);
}

}  // namespace testsupport
