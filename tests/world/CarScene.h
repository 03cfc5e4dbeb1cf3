#pragma once

// Cars and what they meet on a graphics device without shadows: the particles, and the build's
// models that a test names, in a working folder of the test's own.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "math/Matrix4.h"
#include "render/ModelScene.h"
#include "render/ParticleSystem.h"
#include "world/Vehicle.h"

namespace worldtest {

class CarSceneTest : public modeltest::ModelSceneTest {
protected:
    void TearDown() override
    {
        m_particles.reset();
        ModelSceneTest::TearDown();
    }

    // The particles, the device and the models.
    void StartWithModels(std::initializer_list<const char*> models)
    {
        m_particles = std::make_unique<ParticleSystem>();
        ASSERT_TRUE(Start(false));
        for (const char* name : models) CopyGeneratedModel(name);
    }

    // A car at a place, facing along forward (level), moving with a velocity; its pose fields
    // copied from the chassis as the input handling does.
    static void Place(Vehicle& v, const Vector3& at, const Vector3& forward, const Vector3& velocity)
    {
        Matrix4 r;
        r.SetBasis(forward, UnitY);
        v.GetCar().SetPosition(at);
        v.GetCar().SetRotation(r);
        v.GetCar().SetVelocity(velocity);
        v.SyncPoseFromChassis();
    }

    std::unique_ptr<ParticleSystem> m_particles;
};

}  // namespace worldtest
