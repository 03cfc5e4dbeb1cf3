#pragma once

// A race without a graphics device: a physics world, the events and a race level, the log
// captured, and cars of one box on four wheels that touch its gates when told to.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "app/EventManager.h"
#include "app/Log.h"
#include "render/ModelFile.h"
#include "session/game/RaceLevel.h"
#include "world/PhysicsWorld.h"
#include "world/Vehicle.h"

namespace racetest {

inline BoundingVolume Volume(BoundingVolume::Kind kind, const Vector3& centre, float x, float y, float z)
{
    BoundingVolume v;
    v.kind = kind;
    v.size = {x, y, z};
    v.centre = centre;
    return v;
}

class RaceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qlog::SetLogStream(&m_log);
        m_world = std::make_unique<PhysicsWorld>();
        m_events = std::make_unique<EventManager>();
        m_race = std::make_unique<RaceLevel>();
    }
    void TearDown() override
    {
        m_race.reset();
        m_cars.clear();
        m_events.reset();
        m_world.reset();
        qlog::SetLogStream(nullptr);
    }

    // A car of one box on four wheels, placed at at when given, with full health.
    Vehicle& NewCar(const std::optional<Vector3>& at = std::nullopt)
    {
        auto car = std::make_unique<Vehicle>();
        std::vector<BoundingVolume> wheels;
        for (const Vector3& w : {Vector3{-2, -1.5f, 4}, Vector3{2, -1.5f, 4}, Vector3{-2, -1.5f, -4}, Vector3{2, -1.5f, -4}})
            wheels.push_back(Volume(BoundingVolume::Sphere, w, 1.0f, 1.0f, 1.0f));
        const std::vector<BoundingVolume> shapes{Volume(BoundingVolume::Box, ZeroVector, 5.0f, 3.0f, 13.0f)};
        EXPECT_TRUE(car->GetCar().Build(shapes, wheels, car.get()));
        if (at) car->GetCar().SetPosition(*at);
        car->Respawn();
        m_cars.push_back(std::move(car));
        return *m_cars.back();
    }

    // Gates along +x, 100 apart, at height 5.
    void AddGates(int count)
    {
        for (int i = 0; i < count; ++i) m_race->AddCheckpoint({100.0f * static_cast<float>(i), 5.0f, 0.0f}, i);
    }

    // Laps of three gates from time start, each lapMs long.
    void Drive(Vehicle& car, int laps, double start, double lapMs)
    {
        for (int lap = 0; lap < laps; ++lap)
            for (int gate = 0; gate < 3; ++gate)
                m_race->CheckpointHit(car, gate, start + lapMs * lap + lapMs * (gate + 1) / 3.0);
    }

    std::ostringstream m_log;
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<RaceLevel> m_race;
    std::vector<std::unique_ptr<Vehicle>> m_cars;
};

}  // namespace racetest
