#pragma once

#include "app/Event.h"
#include "math/Vector3.h"

#include <cstdint>

class DirectedEmitter;
class Vehicle;

// Circles a health pack's sparkles round the car, once a frame, until the pack's time is up. It
// holds the car by id and serial and looks both the car and the emitter up each time, so it
// never reaches a car or an emitter that has gone in the meantime.
class HealthPackSparkleEvent : public Event {
public:
    HealthPackSparkleEvent(DirectedEmitter* emitter, const Vehicle& vehicle, float remainingMs);
    HealthPackSparkleEvent(DirectedEmitter* emitter, std::int32_t vehicleId, std::uint64_t vehicleSerial,
                           float remainingMs);
    // Steps by the game clock and posts itself again while time remains.
    void HandleEvent() override;
    // One frame: the emitter moved for game time t and the frame taken from the time left;
    // false once the time is up or the car or its emitter is gone.
    bool Step(double gameTime, float frameMs);
    // The sparkles' place round the car at game time t (milliseconds taken as radians).
    static Vector3 OffsetAt(double gameTime);

    DirectedEmitter* emitter;
    std::int32_t vehicleId;
    std::uint64_t vehicleSerial;
    float remaining;
};
