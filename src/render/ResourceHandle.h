#pragma once

// The base of the counted references to cached resources (textures, models): releasing gives the
// reference back to its cache.
class ResourceHandle {
public:
    ResourceHandle() = default;
    ResourceHandle(const ResourceHandle&) = delete;
    ResourceHandle& operator=(const ResourceHandle&) = delete;
    virtual ~ResourceHandle() = default;
    virtual void Release() = 0;
};
