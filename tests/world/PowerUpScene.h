#pragma once

// Cars, crates and props on a real graphics device (their models are the generated ones), in a
// physics world of their own, with the entity manager, the particle system, the event queue and
// a server that hosts nothing (its presence makes this process the host).
#include "CarScene.h"

#include "app/EventManager.h"
#include "math/MatrixHelpers.h"
#include "render/ParticleSystem.h"
#include "session/net/Server.h"
#include "support/StillEntity.h"
#include "world/Crate.h"
#include "world/EntityManager.h"
#include "world/PhysicsWorld.h"
#include "world/Prop.h"
#include "world/Vehicle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace powerup_test {

// A shot or blast as the things it hits see it.
class FakeShot : public testsupport::StillEntity, public ShotImpact {
public:
    FakeShot(std::int32_t shooter, float damage, float push, std::int32_t kind = 1)
        : StillEntity(TypeProjectile), m_shooter(shooter), m_damage(damage), m_push(push), m_kind(kind)
    {
    }
    std::int32_t GetShooterId() const override { return m_shooter; }
    float GetDamage() const override { return m_damage; }
    float GetPushForce() const override { return m_push; }
    std::int32_t GetKind() const override { return m_kind; }

private:
    std::int32_t m_shooter;
    float m_damage;
    float m_push;
    std::int32_t m_kind;
};

class PowerUpSceneTest : public worldtest::CarSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(StartWithModels(
            {"caddy", "turret", "crate", "RedCrate", "BlueCrate", "wall", "barrel", "fuelbarrel", "woodbox", "pillar"}));
        m_events = std::make_unique<EventManager>();
        m_world = std::make_unique<PhysicsWorld>();
        m_entities = std::make_unique<EntityManager>();
        m_server = std::make_unique<Server>();
        Vehicle::SetGameLinks({});
        Prop::SetLinks({});
        Crate::SetRandomDraw({});
    }

    void TearDown() override
    {
        Crate::SetRandomDraw({});
        Prop::SetLinks({});
        Vehicle::SetGameLinks({});
        m_entities.reset();
        m_server.reset();
        m_world.reset();
        m_events.reset();
        CarSceneTest::TearDown();
    }

    // A car made and added as the server does it, standing at a place facing along forward.
    Vehicle* SpawnCar(const Vector3& at = ZeroVector, const Vector3& forward = UnitZ)
    {
        Vehicle* v = m_entities->NewVehicle();
        EXPECT_NE(v, nullptr);
        if (!v) return nullptr;
        const std::int32_t id = m_server->GetNextEntityId();
        m_server->RegisterEntity(v);
        m_events->Dispatch();
        v = static_cast<Vehicle*>(m_entities->GetEntity(id));
        if (v) Place(*v, at, forward, ZeroVector);
        return v;
    }

    // A prop set up, registered and added at the next dispatch; null when it did not make it.
    Prop* AddProp(std::int32_t kind, const char* model, const Vector3& at, float mass = 40.0f, int health = 60,
                  const Vector3& direction = UnitX)
    {
        Prop* prop = m_entities->NewProp();
        EXPECT_NE(prop, nullptr);
        if (!prop) return nullptr;
        if (!prop->Setup(kind, model, at, direction, UnitY, mass, health)) {
            prop->Release();
            return nullptr;
        }
        const std::int32_t id = m_server->GetNextEntityId();
        m_server->RegisterEntity(prop);
        m_events->Dispatch();
        return dynamic_cast<Prop*>(m_entities->GetEntity(id));
    }

    // A crate of a prototype row at a spawn point, added at the next dispatch.
    Crate* AddCrate(int row, const Vector3& point)
    {
        const std::int32_t id = m_server->GetNextEntityId();
        m_server->SpawnEntity(row, point, UnitX, UnitY);
        m_events->Dispatch();
        return dynamic_cast<Crate*>(m_entities->GetEntity(id));
    }

    std::unique_ptr<EventManager> m_events;
    std::unique_ptr<PhysicsWorld> m_world;
    std::unique_ptr<EntityManager> m_entities;
    std::unique_ptr<Server> m_server;
};

}  // namespace powerup_test
