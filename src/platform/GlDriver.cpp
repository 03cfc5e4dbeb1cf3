/*
 * Walks the process's loaded modules and pins those whose names end in "_dri.so".
 */
#include "platform/GlDriver.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace platform {

void KeepGlDriverLoaded()
{
    static bool pinned = false;
    if (pinned) return;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name;
            const size_t n = name ? std::strlen(name) : 0;
            // RTLD_NOLOAD only finds a module already loaded, and RTLD_NODELETE keeps it mapped
            // after its last close.
            if (n > 7 && std::strcmp(name + n - 7, "_dri.so") == 0 &&
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
                *static_cast<bool*>(found) = true;
            return 0;
        },
        &pinned);
}

}  // namespace platform
