#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/EmissionParams.h"
#include "render/ParticleRandom.h"
#include "render/ParticleRenderer.h"
#include "render/ParticleSystem.h"
#include "support/StillEntity.h"

namespace particletest {

// A renderer that writes down every emission it is handed.
class RecordingRenderer : public ParticleRenderer {
public:
    struct Call {
        const EmissionRecord* record;
        std::uint32_t count;
        Vector3 position;
        Vector3 direction;
        Vector3 baseVelocity;
    };

    void Render() override { ++renders; }
    void Update(float dt) override { updates.push_back(dt); }
    void Emit(const EmissionRecord* record, std::uint32_t count) override
    {
        Call call{record, count, {}, {}, {}};
        if (const auto* p = dynamic_cast<const EmissionParams*>(record)) {
            call.position = p->position;
            call.direction = p->direction;
            call.baseVelocity = p->baseVelocity;
        }
        calls.push_back(call);
        particles += count;
    }
    void Clear() override { particles = 0; }
    std::size_t ParticleCount() const override { return particles; }

    std::uint32_t Emitted() const
    {
        std::uint32_t total = 0;
        for (const Call& c : calls) total += c.count;
        return total;
    }

    std::vector<Call> calls;
    std::vector<float> updates;
    std::size_t particles = 0;
    int renders = 0;
};

using StillEntity = testsupport::StillEntity;

// A particle system of its own with the random numbers seeded, so every run draws the same.
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ParticleRandom::Seed(1234); }

    // Registers a recording renderer under the name and returns it.
    RecordingRenderer* AddRecorder(const char* name)
    {
        auto renderer = std::make_unique<RecordingRenderer>();
        RecordingRenderer* raw = renderer.get();
        EXPECT_GE(system.RegisterRenderer(name, std::move(renderer)), 0);
        return raw;
    }

    ParticleSystem system;
};

}  // namespace particletest
