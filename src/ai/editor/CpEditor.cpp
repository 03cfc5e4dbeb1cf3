/*
 * Keeps an ordered list of checkpoints that is filled by dropping a box or by reading a text file.
 * DropCursor places the box at a point; when it touches the level, the cursor goes to rest and
 * posts an event, and handling that event adds the checkpoint. The file holds a count followed by
 * three coordinates per checkpoint, and the parse and format functions are each other's
 * counterpart. CreateCursor must succeed before a drop has any effect, and it needs a physics
 * world.
 */
#include "ai/editor/CpEditor.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/EventManager.h"
#include "app/Log.h"
#include "platform/Files.h"
#include "session/game/RaceLevel.h"
#include "world/BoxGeom.h"
#include "world/CollisionCategory.h"
#include "world/GeomData.h"
#include "world/PhysicsWorld.h"
#include "world/RigidBody.h"

// ---- The list's text.

namespace {

// The next white-space separated word; empty at the end.
std::string_view NextWord(std::string_view text, std::size_t& at)
{
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // The position is left just after the word, ready for the next call. From 0 in " 12 7" this
    // returns "12" and leaves the position at 3.
    return text.substr(start, at - start);
}

// The whole word must be a number, so "12x" fails. The position has moved past the word even on
// failure.
template <typename T>
bool ReadNumber(std::string_view text, std::size_t& at, T& value)
{
    const std::string_view word = NextWord(text, at);
    if (word.empty()) return false;
    const char* first = word.data();
    // std::from_chars does not accept a leading plus sign, so it is skipped here.
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return false;
    // std::from_chars also reads "inf" and "nan", which would make useless coordinates.
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
    return true;
}

// Writes six decimals whatever the locale, so 1.5 becomes "1.500000". The longest float takes 47
// characters: a sign, 39 digits, the point and 6 decimals, which fits the buffer.
void AppendFixed(std::string& out, float value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, error == std::errc() ? end : buffer);
}

}  // namespace

// Positions are appended as they are read, so a false result still leaves the complete ones before
// the fault. "2 1 2 3 4 5" gives one position and false. A count of zero or less reads none and
// succeeds, and text after the last counted position is ignored.
bool ParseCheckpointList(std::string_view text, std::vector<Vector3>& positions)
{
    std::size_t at = 0;
    long long count = 0;
    if (!ReadNumber(text, at, count)) return false;
    for (long long i = 0; i < count; ++i) {
        Vector3 p;
        if (!ReadNumber(text, at, p.x) || !ReadNumber(text, at, p.y) || !ReadNumber(text, at, p.z)) return false;
        positions.push_back(p);
    }
    return true;
}

// One position (1, 2, 3) becomes "1", then "1.000000 2.000000 3.000000" on the next line. Finer
// detail than six decimals is lost on saving.
std::string FormatCheckpointList(const std::vector<Vector3>& positions)
{
    std::string out = std::to_string(positions.size()) + "\n";
    for (const Vector3& p : positions) {
        AppendFixed(out, p.x);
        out += ' ';
        AppendFixed(out, p.y);
        out += ' ';
        AppendFixed(out, p.z);
        out += '\n';
    }
    return out;
}

// ---- The cursor.

CpCursor::CpCursor(CpEditor& editor) : NetObject(TypeCursor), m_editor(editor) {}

CpCursor::~CpCursor()
{
    Destroy();
}

// Replaces any earlier cursor. The parts are built in locals and moved into the members once
// everything has worked, so a failure leaves the cursor empty and Drop does nothing.
bool CpCursor::Create()
{
    Destroy();
    PhysicsWorld* world = PhysicsWorld::Instance();
    if (!world) {
        qlog::Write("ERROR: {CpCursor::Create} No physics world for the drop cursor\n");
        return false;
    }
    auto body = std::make_unique<RigidBody>();
    auto box = std::make_unique<BoxGeom>();
    dMass mass;
    // The order matters, as each call needs the one before it: the body must exist before it takes
    // a mass, and the box before it is attached.
    if (!body->Create() || !RigidBody::BoxMass(mass, 1.0f, 1.0f, 1.0f, 1.0f) || !body->SetMass(mass) ||
        !box->Create(world->GetSpace(), 2.0f, 2.0f, 2.0f) || !box->SetBody(body.get())) {
        qlog::Write("ERROR: {CpCursor::Create} The drop cursor could not be made\n");
        return false;
    }
    body->SetGravityMode(true);
    body->SetPosition({0.0f, 0.0f, 0.0f});
    body->SetLinearVelocity({0.0f, 0.0f, 0.0f});
    // The box keeps a plain pointer to this cursor, so it must be gone before the cursor is; the
    // destructor sees to that.
    box->SetData(GeomSensor, this);
    m_body = std::move(body);
    m_box = std::move(box);
    Rest();
    return true;
}

// Disabling the box is also what makes IsFalling false, so this ends a drop as well as parking the
// cursor.
void CpCursor::Rest()
{
    if (m_body) m_body->Sleep();
    if (m_box) m_box->Disable();
}

void CpCursor::Drop(const Vector3& position)
{
    if (!m_body || !m_box) return;
    m_body->SetPosition(position);
    m_body->Enable();
    // Speed and spin left over from an earlier drop are cleared, so the box starts from rest.
    m_body->SetLinearVelocity({0.0f, 0.0f, 0.0f});
    m_body->SetAngularVelocity({0.0f, 0.0f, 0.0f});
    m_box->SetCollisionBits(CatCursor, MaskCursor);
}

bool CpCursor::IsFalling() const
{
    return m_box && m_box->IsEnabled();
}

void CpCursor::Destroy()
{
    // The box is attached to the body, so it goes first.
    m_box.reset();
    m_body.reset();
}

void CpCursor::Touch(NetObject* other, const Vector3& position, const Vector3&)
{
    // Only the level places a checkpoint; a car or anything else with an owner is passed by.
    if (other || !IsFalling()) return;
    // Resting first makes IsFalling false, so further contacts of the same landing are ignored and
    // one drop gives one checkpoint.
    Rest();
    // The checkpoint is added through an event, which keeps the list from changing in the middle
    // of contact handling.
    if (EventManager* events = EventManager::Instance())
        events->Post(std::make_unique<AddCheckpointEvent>(position, &m_editor));
}

// ---- The editor.

CpEditor::CpEditor() : m_cursor(*this) {}

CpEditor::~CpEditor()
{
    Clear(true);
}

bool CpEditor::CreateCursor()
{
    return m_cursor.Create();
}

void CpEditor::DropCursor(const Vector3& position)
{
    m_cursor.Drop(position);
}

void CpEditor::AddCheckpoint(const Vector3& position)
{
    auto checkpoint = std::make_unique<Checkpoint>();
    // The number is the list's size before the push, so the first checkpoint is 0. Single removals
    // come off the end, which keeps the numbers without gaps.
    checkpoint->Create(position, int(m_checkpoints.size()));
    m_checkpoints.push_back(std::move(checkpoint));
    qlog::Printf("Added a cp, there are now %zu cps\n", m_checkpoints.size());
}

void CpEditor::RemoveLast()
{
    if (!m_checkpoints.empty()) m_checkpoints.pop_back();
}

// With andCursor set, CreateCursor has to be called again before the next drop.
void CpEditor::Clear(bool andCursor)
{
    m_checkpoints.clear();
    if (andCursor) m_cursor.Destroy();
}

void CpEditor::Draw()
{
    // The gates' own drawing is none: the editor shows them as a race shows its next gate.
    if (!m_gate && !m_checkpoints.empty()) m_gate = std::make_unique<GateSphere>();
    // The gate pointer needs no test here: the loop body runs only for a non-empty list, and then
    // the line above has made it.
    for (const auto& checkpoint : m_checkpoints) m_gate->Draw(*checkpoint);
}

bool CpEditor::Save(const std::string& path)
{
    std::vector<Vector3> positions;
    for (const auto& checkpoint : m_checkpoints) positions.push_back(checkpoint->GetCentre());
    const std::string text = FormatCheckpointList(positions);
    const bool written = platform::WriteFileWhole(path, [&text](std::FILE* file) {
        // A short write returns false, so it counts as a failed save. An empty list is saved as a
        // count of 0.
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    });
    if (!written) qlog::Write("<CpEditor::Save>Failed to open File.\n");
    return written;
}

bool CpEditor::Load(const std::string& path)
{
    std::ifstream in;
    if (!platform::OpenInput(in, path) || !platform::IsRegularFile(path)) {
        qlog::Write("<CpEditor::Load>Failed to open file\n");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<Vector3> positions;
    // A list that breaks off is still loaded up to the fault, and Load returns true for it.
    if (!ParseCheckpointList(text.str(), positions))
        qlog::Printf("{CpEditor::Load} \"%s\" stops after %zu checkpoints: a value did not read\n", path.c_str(),
                     positions.size());
    // The old checkpoints are dropped only after the file was read, so a file that cannot be
    // opened leaves them in place. Adding the new ones one by one numbers them from 0 again.
    m_checkpoints.clear();
    for (const Vector3& p : positions) AddCheckpoint(p);
    return true;
}

AddCheckpointEvent::AddCheckpointEvent(const Vector3& position, CpEditor* editor)
    : m_position(position), m_editor(editor), m_editorAlive(editor ? editor->AliveToken() : std::weak_ptr<const bool>{})
{
}

void AddCheckpointEvent::HandleEvent()
{
    // The event may be handled after the editor is gone, so the token is checked before the plain
    // pointer is used. A null editor has an empty token, which counts as expired.
    if (m_editor && !m_editorAlive.expired()) m_editor->AddCheckpoint(m_position);
}
