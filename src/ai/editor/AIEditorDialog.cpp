/*
 * Lays out the navigation mesh editor's panel and turns its commands into calls on an
 * AIEditorTarget. The constructor fills the model and hooks its handler to OnCommand, which first
 * updates the panel's own state and then, if an editor is there, passes the command on. Most
 * settings stay in the controls until Construct or an export reads them. Tilt sliders act while
 * they move, but their display rebuild is throttled: OnSlider rebuilds at once or leaves a
 * request, which a later Tick carries out.
 */
#include "ai/editor/AIEditorDialog.h"

#include <string>

using platform::PanelControl;
using platform::PanelControlKind;

namespace {

// The value is the starting state: 1 is a ticked check box or chosen radio button, and for a
// spinner or slider it is the number shown.
PanelControl Control(int id, PanelControlKind kind, const char* text, int x, int y, int w, int h, int value = 0)
{
    PanelControl c;
    c.id = id;
    c.kind = kind;
    c.text = text;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.value = value;
    return c;
}

// Takes and returns the control by value, so it can wrap a Control call inside Add.
PanelControl Ranged(PanelControl c, int minValue, int maxValue)
{
    c.minValue = minValue;
    c.maxValue = maxValue;
    return c;
}

}  // namespace

AIEditorDialog::AIEditorDialog(std::function<AIEditorTarget*()> target, std::function<uint32_t()> gameTimeMs)
    : m_model("Navigation Mesh Tools", 487, 137), m_target(std::move(target)), m_gameTimeMs(std::move(gameTimeMs))
{
    using K = PanelControlKind;
    auto& m = m_model;
    // Frames and fixed captions share the id -1, because nothing looks them up or handles a
    // command from them.
    m.Add(Control(-1, K::Group, "Viewing Options", 7, 7, 80, 79));
    m.Add(Control(kWorldMesh, K::Check, "World Mesh", 12, 17, 54, 10, 1));
    m.Add(Control(kNavMesh, K::Check, "Nav Mesh", 12, 28, 49, 10, 1));
    m.Add(Control(kLinks, K::Check, "Links", 12, 39, 33, 10, 0));
    m.Add(Control(kPaths, K::Check, "Paths", 12, 50, 34, 10, 0));
    m.Add(Control(kEntities, K::Check, "Entities", 12, 61, 39, 10, 1));
    m.Add(Control(kParticles, K::Check, "Particles", 12, 72, 43, 10, 1));
    m.Add(Control(-1, K::Group, "Mode", 100, 7, 80, 79));
    m.Add(Control(kModeView, K::Radio, "View", 103, 17, 31, 10, 1));
    m.Add(Control(kModeConnect, K::Radio, "Node Connection", 103, 28, 71, 10));
    m.Add(Control(kModeOther1, K::Radio, "Blah", 103, 40, 30, 10));
    m.Add(Control(kModeOther2, K::Radio, "blah2", 103, 52, 33, 10));
    m.Add(Control(-1, K::Group, "Node Info", 187, 7, 88, 79));
    m.Add(Control(kNumCells, K::Label, "Num Cells: 0", 191, 17, 80, 8));
    m.Add(Control(kCellId, K::Label, "Cell ID: -1", 191, 28, 80, 8));
    m.Add(Control(-1, K::Group, "Navigation Mesh", 280, 7, 200, 128));
    m.Add(Control(-1, K::Group, "Construction Options", 285, 15, 190, 60));
    m.Add(Control(-1, K::Label, "Vtx Snap Distance", 290, 30, 60, 8));
    m.Add(Ranged(Control(kSnapDistance, K::Spinner, "", 353, 25, 40, 12, 1), 0, 99999));
    m.Add(Control(kCleanVertices, K::Check, "Clean Vertices", 410, 25, 61, 10, 1));
    m.Add(Control(kMinAreaOn, K::Check, "Min Area", 290, 44, 44, 10, 1));
    m.Add(Ranged(Control(kMinArea, K::Spinner, "", 353, 41, 40, 12, 20), 0, 99999));
    m.Add(Control(kMinPerimeterOn, K::Check, "Min Perimeter", 290, 59, 59, 10, 1));
    m.Add(Ranged(Control(kMinPerimeter, K::Spinner, "", 353, 57, 40, 12, 20), 0, 99999));
    m.Add(Control(kCleanMesh, K::Check, "Clean Mesh", 410, 40, 53, 10, 1));
    m.Add(Control(kConstruct, K::Button, "Construct()", 410, 55, 59, 14));
    m.Add(Control(-1, K::Group, "Export Options", 285, 80, 190, 50));
    m.Add(Control(kTiltDiscard, K::Check, "Tilt Discard (Deg)", 290, 90, 71, 10, 1));
    // The starting values 0 and 85 are repeated as text in the two labels below, since a label is
    // only rewritten when its slider sends a command. Change both together.
    m.Add(Ranged(Control(kMinTiltSlider, K::Slider, "", 290, 100, 35, 10, 0), 0, 180));
    m.Add(Ranged(Control(kMaxTiltSlider, K::Slider, "", 330, 100, 35, 10, 85), 0, 180));
    m.Add(Control(-1, K::Label, "Min:", 290, 110, 24, 8));
    m.Add(Control(-1, K::Label, "Max:", 330, 110, 24, 8));
    m.Add(Control(kMinTiltText, K::Label, "0", 315, 110, 13, 8));
    m.Add(Control(kMaxTiltText, K::Label, "85", 354, 110, 13, 8));
    m.Add(Control(kForceDiscard, K::Check, "Force Discard", 410, 88, 60, 10, 0));
    m.Add(Control(kBuildRoutes, K::Check, "Build Routes", 410, 98, 56, 10, 0));
    m.Add(Control(kLoad, K::Button, "Load()", 371, 91, 33, 14));
    m.Add(Control(kSave, K::Button, "Save()", 371, 110, 33, 14));
    m.Add(Control(kExport, K::Button, "Export()", 410, 110, 59, 14));
    PanelControl ad = Control(-1, K::Label, "[ YOUR AD HERE! ]", 5, 90, 270, 45);
    ad.centred = true;
    m.Add(ad);
    // Find's result is used without a test, so this loop must come after all four radio buttons
    // have been added.
    for (int radio : {kModeView, kModeConnect, kModeOther1, kModeOther2}) m.Find(radio)->group = 1;
    // The handler keeps a plain pointer to this dialog, so the dialog must stay at one address
    // while its model is in use.
    m.SetHandler([this](platform::PanelModel&, int id) { OnCommand(id); });
}

void AIEditorDialog::SetNumCells(int count)
{
    m_model.SetText(kNumCells, "Num Cells: " + std::to_string(count));
}

void AIEditorDialog::SetCellId(int cell)
{
    m_model.SetText(kCellId, "Cell ID: " + std::to_string(cell));
}

// The two switches run one after the other, and an id may appear in both: a tilt slider first
// rewrites its label and then goes to OnSlider. The three option check boxes in the first switch
// send nothing to the editor themselves; their state is read at the next Construct, export or
// slider move.
void AIEditorDialog::OnCommand(int id)
{
    // The enabling of the fields follows their check boxes whether or not an editor runs.
    switch (id) {
    case kMinAreaOn: m_model.Enable(kMinArea, m_model.IsChecked(kMinAreaOn)); break;
    case kMinPerimeterOn: m_model.Enable(kMinPerimeter, m_model.IsChecked(kMinPerimeterOn)); break;
    case kTiltDiscard: {
        const bool on = m_model.IsChecked(kTiltDiscard);
        m_model.Enable(kMinTiltSlider, on);
        m_model.Enable(kMaxTiltSlider, on);
        break;
    }
    case kMinTiltSlider:
    case kMaxTiltSlider:
        m_model.SetText(id == kMinTiltSlider ? kMinTiltText : kMaxTiltText, std::to_string(m_model.GetValue(id)));
        break;
    default: break;
    }

    AIEditorTarget* target = m_target ? m_target() : nullptr;
    if (!target) return;
    switch (id) {
    // Each view switch flips one bit instead of sending its tick, so the ticks match the display
    // only if the editor's bits start out like the panel's and change nowhere else.
    case kWorldMesh: target->InvertDisplayBit(1); break;
    case kNavMesh: target->InvertDisplayBit(2); break;
    case kLinks: target->InvertDisplayBit(4); break;
    case kPaths: target->InvertDisplayBit(8); break;
    case kEntities: target->InvertDisplayBit(16); break;
    case kParticles: target->InvertDisplayBit(32); break;
    case kModeView: target->SetMode(0); break;
    case kModeConnect: target->SetMode(1); break;
    case kConstruct: {
        // A reference to the editor's own parameters, so they must all be written before Construct
        // reads them. An untouched panel gives a snap distance of 1 and a minimum area and
        // perimeter of 20.
        BuilderParameters& p = target->GetBuilderParameters();
        p.cleanVertices = m_model.IsChecked(kCleanVertices);
        p.cleanMesh = m_model.IsChecked(kCleanMesh);
        p.areaDiscard = m_model.IsChecked(kMinAreaOn);
        p.perimeterDiscard = m_model.IsChecked(kMinPerimeterOn);
        p.snapDistance = float(m_model.GetValue(kSnapDistance));
        p.minArea = float(m_model.GetValue(kMinArea));
        p.minPerimeter = float(m_model.GetValue(kMinPerimeter));
        target->Construct();
        break;
    }
    // Loading goes on into the export, so the navigation mesh is made anew from the loaded builder
    // mesh with the options now on the panel. The options must be set before Export, which takes
    // no arguments and uses the stored ones.
    case kLoad:
        target->LoadBuilder();
        [[fallthrough]];
    case kExport:
        target->SetExportOptions(m_model.IsChecked(kForceDiscard), m_model.IsChecked(kTiltDiscard),
                                 m_model.IsChecked(kBuildRoutes), float(m_model.GetValue(kMinTiltSlider)),
                                 float(m_model.GetValue(kMaxTiltSlider)));
        target->Export();
        break;
    case kSave: target->Save(); break;
    case kMinTiltSlider:
    case kMaxTiltSlider: OnSlider(id); break;
    default: break;
    }
}

void AIEditorDialog::OnSlider(int id)
{
    AIEditorTarget* target = m_target ? m_target() : nullptr;
    if (!target || !target->IsConstructed()) return;
    const bool on = m_model.IsChecked(kTiltDiscard);
    // Sent even when the box is unticked, so the editor learns that the tilt discard is off before
    // the early return.
    target->SetTiltDiscard(on);
    if (!on) return;
    const float degrees = float(m_model.GetValue(id));
    if (id == kMinTiltSlider) target->SetMinTilt(degrees);
    else target->SetMaxTilt(degrees);
    const uint32_t now = m_gameTimeMs ? m_gameTimeMs() : 0;
    // The angle is already stored; only the rebuild waits. If a move at 1000 ms rebuilds, the next
    // time is 1300: a move at 1100 just sets the pending flag, and the first Tick at 1300 or later
    // rebuilds with the newest angles.
    if (now >= m_nextTiltUpdate) {
        RunTiltUpdate(*target);
    } else {
        m_tiltUpdatePending = true;
    }
}

void AIEditorDialog::Tick()
{
    if (!m_tiltUpdatePending) return;
    const uint32_t now = m_gameTimeMs ? m_gameTimeMs() : 0;
    if (now < m_nextTiltUpdate) return;
    AIEditorTarget* target = m_target ? m_target() : nullptr;
    // Cleared before the target is tested, so a request whose editor or mesh has gone is dropped
    // instead of being tried again every frame.
    m_tiltUpdatePending = false;
    if (target && target->IsConstructed()) RunTiltUpdate(*target);
}

// Both OnSlider and Tick rebuild through here, so either way the wait starts again and a held-back
// request is cleared; otherwise Tick would rebuild a second time for the same angles.
void AIEditorDialog::RunTiltUpdate(AIEditorTarget& target)
{
    target.UpdateTiltIndexBuffer();
    const uint32_t now = m_gameTimeMs ? m_gameTimeMs() : 0;
    m_nextTiltUpdate = now + kTiltThrottleMs;
    m_tiltUpdatePending = false;
}
