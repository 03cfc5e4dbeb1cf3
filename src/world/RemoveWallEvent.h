#pragma once

#include "app/Event.h"

#include <cstdint>

// Takes a shield wall down when its time is up (on the real clock). It names the wall by id and
// serial: a wall already gone, or an entity of a later game under the same id, is left alone.
class RemoveWallEvent : public Event {
public:
    RemoveWallEvent(std::int32_t id, std::uint64_t serial) : id(id), serial(serial) {}
    void HandleEvent() override;

    std::int32_t id;
    std::uint64_t serial;
};
