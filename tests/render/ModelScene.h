#pragma once

// A graphics device with a model manager on it, in a working folder of the test's own, and a
// camera to draw and read back a scene with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "GraphicsFixture.h"
#include "TestModels.h"
#include "math/MatrixHelpers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "render/ModelFile.h"
#include "render/ModelManager.h"

namespace modeltest {

inline const std::filesystem::path kRunData = std::filesystem::path(QOR_RUN_DIR) / "data";

class ModelSceneTest : public rendertest::GraphicsTest {
protected:
    void TearDown() override
    {
        // The models go before the device they were made on.
        m_models.reset();
        rendertest::GraphicsTest::TearDown();
    }

    // The device (shadows as asked) and the model manager, initialised.
    bool Start(bool shadows = true)
    {
        if (!shadows) std::ofstream("data/config/gfxconfig.txt") << "bool enableshadows = false;\n";
        if (!StartGraphics()) return false;
        m_models = std::make_unique<ModelManager>();
        return m_models->Init();
    }

    void WriteModel(const std::string& name, const ModelRecipe& recipe) const
    {
        modeltest::WriteModel(m_dir.Path() / "data" / "Models" / (name + ".mdl"), recipe);
    }

    // A generated model of the build, with the textures its materials name.
    void CopyGeneratedModel(const std::string& name) const
    {
        const auto from = kRunData / "Models" / (name + ".mdl");
        const auto to = m_dir.Path() / "data" / "Models" / (name + ".mdl");
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        ModelFile file;
        ASSERT_TRUE(file.Load(from.string()));
        for (const MaterialRecord& m : file.Materials()) {
            const auto texture = m_dir.Path() / "data" / "Textures" / m.TextureName();
            std::filesystem::copy_file(kRunData / "Textures" / m.TextureName(), texture,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    platform::gfx::Effect* Shared() const { return m_graphics->GetSharedEffect().Get(); }

    // The camera as the scene sets it up each frame: device transforms and the shared matrices.
    void LookAt(const Vector3& eye, const Vector3& target)
    {
        const float aspect = float(Device()->BackBufferWidth()) / float(Device()->BackBufferHeight());
        m_view = MatrixLookAtLH(eye, target, UnitY);
        m_projection = MatrixPerspectiveFovLH(0.8f, aspect, 0.1f, 5000.0f);
        Device()->SetTransform(platform::gfx::TransformType::View, m_view);
        Device()->SetTransform(platform::gfx::TransformType::Projection, m_projection);
        Shared()->SetMatrix("View", m_view);
        Shared()->SetMatrix("Projection", m_projection);
        Shared()->SetMatrix("ViewProjection", m_view * m_projection);
    }

    // The pixel a world point lands on.
    std::pair<int, int> ScreenOf(const Vector3& p) const
    {
        const Vector3 ndc = TransformCoord(p, m_view * m_projection);
        return {int((ndc.x + 1.0f) * 0.5f * float(Device()->BackBufferWidth())),
                int((1.0f - ndc.y) * 0.5f * float(Device()->BackBufferHeight()))};
    }

    uint32_t PixelOf(const std::vector<uint32_t>& pixels, const Vector3& p) const
    {
        const auto [x, y] = ScreenOf(p);
        return Pixel(pixels, x, y);
    }

    void Clear(uint32_t argb)
    {
        using namespace platform::gfx;
        Device()->Clear(kClearTarget | kClearZBuffer | kClearStencil, argb, 1.0f, 0);
    }

    std::unique_ptr<ModelManager> m_models;
    Matrix4 m_view;
    Matrix4 m_projection;
};

// Brightness of an ARGB colour (the sum of its three channels).
inline int Brightness(uint32_t argb)
{
    return int((argb >> 16) & 0xFF) + int((argb >> 8) & 0xFF) + int(argb & 0xFF);
}

}  // namespace modeltest
