#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Event.h"
#include "math/Vector3.h"
#include "world/NetObject.h"

class BoxGeom;
class Checkpoint;
class GateSphere;
class CpEditor;
class RigidBody;

// The box the checkpoint editor drops from the camera: where it lands on the level, a checkpoint
// is placed. It passes through cars and crates.
class CpCursor : public NetObject {
public:
    explicit CpCursor(CpEditor& editor);
    ~CpCursor() override;

    void Write(ByteStreamWriter&) override {}
    void Read(ByteStreamReader&) override {}
    void Touch(NetObject* other, const Vector3& position, const Vector3& normal) override;

    // Body and box in the physics world at the origin, asleep and out of every test.
    bool Create();
    void Drop(const Vector3& position);
    void Destroy();
    bool IsFalling() const;
    RigidBody* GetBody() const { return m_body.get(); }
    BoxGeom* GetBox() const { return m_box.get(); }

private:
    void Rest();

    CpEditor& m_editor;
    std::unique_ptr<RigidBody> m_body;
    std::unique_ptr<BoxGeom> m_box;
};

// The checkpoints being placed, in the order placed, and the drop cursor; saved to and loaded
// from "data/levels/CheckPoints.txt" in a race file's CHECK layout.
class CpEditor {
public:
    static constexpr const char* kFile = "data/levels/CheckPoints.txt";

    CpEditor();
    ~CpEditor();

    bool CreateCursor();
    void DropCursor(const Vector3& position);
    void AddCheckpoint(const Vector3& position);
    void RemoveLast();
    // Deletes every checkpoint; with the cursor too at the end.
    void Clear(bool andCursor = false);
    void Draw();
    bool Save(const std::string& path = kFile);
    bool Load(const std::string& path = kFile);

    std::size_t GetCount() const { return m_checkpoints.size(); }
    const Checkpoint* GetCheckpoint(std::size_t i) const { return i < m_checkpoints.size() ? m_checkpoints[i].get() : nullptr; }
    CpCursor& GetCursor() { return m_cursor; }
    std::weak_ptr<const bool> AliveToken() const { return m_alive; }

private:
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    std::vector<std::unique_ptr<Checkpoint>> m_checkpoints;
    CpCursor m_cursor;
    // Made at the first drawing, so the editor shows its gates as a race does.
    std::unique_ptr<GateSphere> m_gate;
};

// Places the checkpoint where the cursor landed, at the next dispatch.
class AddCheckpointEvent : public Event {
public:
    AddCheckpointEvent(const Vector3& position, CpEditor* editor);
    void HandleEvent() override;

private:
    Vector3 m_position;
    CpEditor* m_editor;
    // The editor may be gone by the dispatch (the editor was left in between).
    std::weak_ptr<const bool> m_editorAlive;
};

// The positions of a checkpoint list: a count, then that many "x y z" triples. Reading stops at
// the end of the text or at the first value that does not read; true when the whole list read.
bool ParseCheckpointList(std::string_view text, std::vector<Vector3>& positions);
// The list's text: "%d\n", then "%f %f %f\n" per position, with '.' in any locale.
std::string FormatCheckpointList(const std::vector<Vector3>& positions);
