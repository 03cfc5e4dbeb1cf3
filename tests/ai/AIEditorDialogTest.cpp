// The navigation-mesh editor's panel as data: what each control gives the editor, the enabling
// of fields by their check boxes, and the tilt sliders' throttle that still ends on the last
// value.
#include "ai/editor/AIEditorDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using D = AIEditorDialog;

class RecordingTarget : public AIEditorTarget {
public:
    void InvertDisplayBit(uint8_t bit) override { bits ^= bit; }
    void SetMode(uint8_t m) override { mode = m; }
    BuilderParameters& GetBuilderParameters() override { return parameters; }
    void Construct() override
    {
        calls.push_back("Construct");
        constructed = true;
    }
    void SetExportOptions(bool f, bool t, bool r, float lo, float hi) override
    {
        calls.push_back("Options " + std::to_string(f) + std::to_string(t) + std::to_string(r) + " " +
                        std::to_string(int(lo)) + "-" + std::to_string(int(hi)));
    }
    void Export() override { calls.push_back("Export"); }
    void Save() override { calls.push_back("Save"); }
    void LoadBuilder() override { calls.push_back("Load"); }
    bool IsConstructed() const override { return constructed; }
    void SetTiltDiscard(bool on) override { tiltDiscard = on; }
    void SetMinTilt(float d) override { minTilt = d; }
    void SetMaxTilt(float d) override { maxTilt = d; }
    void UpdateTiltIndexBuffer() override { tiltUpdates.push_back({minTilt, maxTilt}); }

    uint8_t bits = 255;
    uint8_t mode = 0;
    BuilderParameters parameters;  // the editor's own starting block: 10, 10, 50
    bool constructed = false;
    bool tiltDiscard = true;
    float minTilt = 0.0f, maxTilt = 85.0f;
    std::vector<std::string> calls;
    std::vector<std::pair<float, float>> tiltUpdates;
};

struct DialogFixture : ::testing::Test {
    RecordingTarget target;
    RecordingTarget* current = &target;
    uint32_t now = 0;
    AIEditorDialog dialog{[this] { return current; }, [this] { return now; }};
    platform::PanelModel& model = dialog.GetModel();
};

TEST_F(DialogFixture, AnUntouchedPanelConstructsWithOneTwentyTwentyAndEveryPass)
{
    model.Click(D::kConstruct);
    EXPECT_EQ(target.calls, std::vector<std::string>{"Construct"});
    EXPECT_EQ(target.parameters.snapDistance, 1.0f);
    EXPECT_EQ(target.parameters.minArea, 20.0f);
    EXPECT_EQ(target.parameters.minPerimeter, 20.0f);
    EXPECT_TRUE(target.parameters.areaDiscard && target.parameters.perimeterDiscard && target.parameters.cleanVertices &&
                target.parameters.cleanMesh);
    // What has no control keeps the editor's value.
    EXPECT_EQ(target.parameters.unusedNumber, 5.0f);
}

TEST_F(DialogFixture, ChecksEnableTheirFieldsAndFieldsHoldTheirRange)
{
    model.Click(D::kMinAreaOn);
    EXPECT_FALSE(model.IsEnabled(D::kMinArea));
    model.Enter(D::kMinArea, 75);  // a disabled field takes nothing
    EXPECT_EQ(model.GetValue(D::kMinArea), 20);
    model.Click(D::kMinAreaOn);
    model.Enter(D::kMinArea, 123456);
    EXPECT_EQ(model.GetValue(D::kMinArea), 99999);
    model.Enter(D::kSnapDistance, -4);
    EXPECT_EQ(model.GetValue(D::kSnapDistance), 0);
    model.Click(D::kMinPerimeterOn);
    model.Click(D::kConstruct);
    EXPECT_FALSE(target.parameters.perimeterDiscard);
    EXPECT_EQ(target.parameters.minArea, 99999.0f);
    EXPECT_EQ(target.parameters.snapDistance, 0.0f);

    model.Click(D::kTiltDiscard);
    EXPECT_FALSE(model.IsEnabled(D::kMinTiltSlider));
    EXPECT_FALSE(model.IsEnabled(D::kMaxTiltSlider));
}

TEST_F(DialogFixture, ViewSwitchesModesAndFileButtons)
{
    model.Click(D::kWorldMesh);
    model.Click(D::kLinks);
    EXPECT_EQ(target.bits, 255 ^ 1 ^ 4);
    model.Click(D::kModeConnect);
    EXPECT_EQ(target.mode, 1);
    EXPECT_FALSE(model.IsChecked(D::kModeView));  // radio buttons exclude each other
    model.Click(D::kModeView);
    EXPECT_EQ(target.mode, 0);

    model.Click(D::kForceDiscard);
    model.Click(D::kBuildRoutes);
    model.Click(D::kExport);
    model.Click(D::kSave);
    // Load exports whatever the builder then holds.
    model.Click(D::kLoad);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Options 111 0-85", "Export", "Save", "Load", "Options 111 0-85",
                                                      "Export"}));

    // With no editor running the panel still works but commands go nowhere.
    current = nullptr;
    model.Click(D::kConstruct);
    EXPECT_EQ(target.calls.size(), 6u);
    EXPECT_TRUE(model.IsChecked(D::kWorldMesh) == false);
}

TEST_F(DialogFixture, TiltSlidersShowTheirValueAndRebuildAtMostEveryThreeHundredMs)
{
    // Before the first construction a slider only moves its number.
    model.Enter(D::kMaxTiltSlider, 60);
    EXPECT_EQ(model.GetText(D::kMaxTiltText), "60");
    EXPECT_TRUE(target.tiltUpdates.empty());
    EXPECT_EQ(target.maxTilt, 85.0f);

    model.Click(D::kConstruct);
    now = 1000;
    model.Enter(D::kMaxTiltSlider, 50);
    now = 1100;
    model.Enter(D::kMaxTiltSlider, 40);
    now = 1200;
    model.Enter(D::kMaxTiltSlider, 30);
    dialog.Tick();
    ASSERT_EQ(target.tiltUpdates.size(), 1u);
    EXPECT_EQ(target.tiltUpdates[0].second, 50.0f);
    // The drag has stopped; once the wait is over the display follows the last value.
    now = 1300;
    dialog.Tick();
    ASSERT_EQ(target.tiltUpdates.size(), 2u);
    EXPECT_EQ(target.tiltUpdates[1].second, 30.0f);
    dialog.Tick();
    EXPECT_EQ(target.tiltUpdates.size(), 2u);
    EXPECT_EQ(model.GetText(D::kMaxTiltText), "30");

    // A new visit of the editor starts its clock again at 0; a new panel has no old wait.
    AIEditorDialog again{[this] { return current; }, [] { return 0u; }};
    again.GetModel().Enter(D::kMinTiltSlider, 10);
    EXPECT_EQ(target.tiltUpdates.size(), 3u);
    EXPECT_EQ(target.minTilt, 10.0f);
}

TEST_F(DialogFixture, TheLiveTexts)
{
    EXPECT_EQ(model.GetText(D::kNumCells), "Num Cells: 0");
    dialog.SetNumCells(1864);
    dialog.SetCellId(17);
    EXPECT_EQ(model.GetText(D::kNumCells), "Num Cells: 1864");
    EXPECT_EQ(model.GetText(D::kCellId), "Cell ID: 17");
}

}  // namespace
