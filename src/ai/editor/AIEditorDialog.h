#pragma once

#include <cstdint>
#include <functional>

#include "ai/NavMeshBuilder.h"
#include "platform/panel/PanelModel.h"

// The commands the navigation-mesh editor's panel gives the editor.
class AIEditorTarget {
public:
    virtual ~AIEditorTarget() = default;
    virtual void InvertDisplayBit(uint8_t bit) = 0;
    virtual void SetMode(uint8_t mode) = 0;
    virtual BuilderParameters& GetBuilderParameters() = 0;
    virtual void Construct() = 0;
    // The export options, then the export.
    virtual void SetExportOptions(bool forceDiscard, bool tiltDiscard, bool buildRoutes, float minTilt, float maxTilt) = 0;
    virtual void Export() = 0;
    virtual void Save() = 0;
    // Loads the builder mesh (the panel exports it afterwards, whatever the load gave).
    virtual void LoadBuilder() = 0;
    virtual bool IsConstructed() const = 0;
    virtual void SetTiltDiscard(bool on) = 0;
    virtual void SetMinTilt(float degrees) = 0;
    virtual void SetMaxTilt(float degrees) = 0;
    virtual void UpdateTiltIndexBuffer() = 0;
};

// The editor's panel: its controls (view switches, mode, cell texts, construction and export
// options, the file buttons) and what each does to the editor. The target is looked up at each
// command, so a command arriving while no editor runs does nothing.
class AIEditorDialog {
public:
    enum Id : int {
        kWorldMesh = 1000,
        kNavMesh = 1001,
        kLinks = 1002,
        kPaths = 1010,
        kEntities = 1011,
        kParticles = 1012,
        kModeView = 1004,
        kModeConnect = 1005,
        kModeOther1 = 1006,
        kModeOther2 = 1007,
        kNumCells = 1014,
        kCellId = 1013,
        kSnapDistance = 1016,
        kCleanVertices = 1021,
        kMinAreaOn = 1023,
        kMinArea = 1017,
        kMinPerimeterOn = 1025,
        kMinPerimeter = 1026,
        kCleanMesh = 1028,
        kConstruct = 1019,
        kTiltDiscard = 1029,
        kMinTiltSlider = 1035,
        kMaxTiltSlider = 1036,
        kMinTiltText = 1038,
        kMaxTiltText = 1039,
        kForceDiscard = 1037,
        kBuildRoutes = 1042,
        kLoad = 1041,
        kSave = 1040,
        kExport = 1020,
    };
    // A tilt slider rebuilds the tilt display at most this often while it moves.
    static constexpr uint32_t kTiltThrottleMs = 300;

    explicit AIEditorDialog(std::function<AIEditorTarget*()> target, std::function<uint32_t()> gameTimeMs);

    platform::PanelModel& GetModel() { return m_model; }
    // Once a frame: a slider move that was held back by the throttle gets its update once the
    // wait is over, so the display always ends on the slider's last value.
    void Tick();
    // The two live texts.
    void SetNumCells(int count);
    void SetCellId(int cell);

private:
    void OnCommand(int id);
    void OnSlider(int id);
    void RunTiltUpdate(AIEditorTarget& target);

    platform::PanelModel m_model;
    std::function<AIEditorTarget*()> m_target;
    std::function<uint32_t()> m_gameTimeMs;
    // The time before which a slider does not rebuild the tilt display (its own game clock,
    // which starts again at every visit of the editor, as this panel does).
    uint32_t m_nextTiltUpdate = 0;
    bool m_tiltUpdatePending = false;
};
