/*
 * Drives StateManager with states that log their enter, update, exit and deletion to a journal,
 * then compares the whole journal with the expected order. ChangeState with a state only stores a
 * request, and the next Update carries it out. A null request acts at once. Both ownership modes
 * are covered, as is what the manager's destructor does with the states it still holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GameState.h"
#include "app/StateManager.h"

namespace {

// Records every call into a shared journal, so the tests can check the order of events.
struct Journal {
    std::vector<std::string> lines;
};

class RecordingState : public GameState {
public:
    // With both optional arguments given, the state asks that manager for the next state from
    // inside its own Update.
    RecordingState(Journal& j, std::string name, StateManager* requestOnUpdate = nullptr,
                   GameState* next = nullptr)
        : m_j(j), m_name(std::move(name)), m_requestOn(requestOnUpdate), m_next(next)
    {
    }
    // The journal is held by reference and written even here, so each test declares it before the
    // manager and the states.
    ~RecordingState() override { m_j.lines.push_back(m_name + ".delete"); }
    void Enter() override { m_j.lines.push_back(m_name + ".enter"); }
    void Exit() override { m_j.lines.push_back(m_name + ".exit"); }
    void Update() override
    {
        m_j.lines.push_back(m_name + ".update");
        if (m_requestOn && m_next) {
            m_requestOn->ChangeState(m_next);
            // Cleared so that the request is made once. The manager owns the state by then and a
            // second request could pass a deleted pointer.
            m_next = nullptr;
            m_j.lines.push_back(m_name + ".update-end");
        }
    }

private:
    Journal& m_j;
    std::string m_name;
    StateManager* m_requestOn;
    GameState* m_next;
};

using Lines = std::vector<std::string>;

TEST(StateManager, ChangeFromInsideUpdateTakesEffectNextPass)
{
    Journal j;
    StateManager sm;
    auto* b = new RecordingState(j, "b");
    auto* a = new RecordingState(j, "a", &sm, b);
    sm.ChangeState(a);
    // The pass that enters a state does not update it, so the journal holds only "a.enter" here.
    sm.Update();  // a entered
    EXPECT_EQ(sm.Current(), a);
    EXPECT_EQ(a->GetManager(), &sm);
    sm.Update();  // a updates and asks for b, and keeps running to its end
    sm.Update();  // a exits and is deleted, b entered, not yet updated
    sm.Update();  // b's first update
    EXPECT_EQ(j.lines, (Lines{"a.enter", "a.update", "a.update-end", "a.exit", "a.delete", "b.enter",
                              "b.update"}));
}

TEST(StateManager, TwoRequestsInOneFrameEnterOnlyTheLast)
{
    Journal j;
    StateManager sm;
    sm.ChangeState(new RecordingState(j, "first"));
    // The replaced request is deleted on the spot, without enter or exit, since it never became
    // current.
    sm.ChangeState(new RecordingState(j, "second"));
    sm.Update();
    EXPECT_EQ(j.lines, (Lines{"first.delete", "second.enter"}));
}

TEST(StateManager, NullChangeExitsCurrentAtOnceAndKeepsPending)
{
    Journal j;
    StateManager sm;
    sm.ChangeState(new RecordingState(j, "a"));
    sm.Update();
    sm.ChangeState(new RecordingState(j, "b"));
    // With a current state, null removes that state and leaves the waiting one, which the next
    // Update enters.
    sm.ChangeState(nullptr);
    EXPECT_EQ(sm.Current(), nullptr);
    EXPECT_EQ(j.lines, (Lines{"a.enter", "a.exit", "a.delete"}));
    sm.Update();
    EXPECT_EQ(j.lines.back(), "b.enter");
}

TEST(StateManager, NullChangeWithoutCurrentDiscardsPending)
{
    Journal j;
    StateManager sm;
    sm.ChangeState(new RecordingState(j, "a"));
    // With no current state, null drops the waiting request instead, and the Update after it has
    // nothing to enter.
    sm.ChangeState(nullptr);
    sm.Update();
    EXPECT_EQ(j.lines, (Lines{"a.delete"}));
    EXPECT_EQ(sm.Current(), nullptr);
}

TEST(StateManager, DestructorDropsCurrentAndPending)
{
    Journal j;
    {
        // The inner scope runs the destructor before the journal is compared. The current state
        // gets its exit, the pending one is only deleted.
        StateManager sm;
        sm.ChangeState(new RecordingState(j, "a"));
        sm.Update();
        sm.ChangeState(new RecordingState(j, "b"));
    }
    EXPECT_EQ(j.lines, (Lines{"a.enter", "a.exit", "a.delete", "b.delete"}));
}

TEST(StateManager, NotOwningNeverDeletes)
{
    Journal j;
    // These live on the stack, so a delete by the manager would be an error. They outlast the
    // comparison below, so their own destructors add no line to it.
    RecordingState a(j, "a");
    RecordingState b(j, "b");
    {
        // A state given to the constructor waits for the first Update to be entered, like one
        // given to ChangeState.
        StateManager sm(&a, false);
        sm.Update();
        sm.ChangeState(&b);
        sm.Update();
    }
    EXPECT_EQ(j.lines, (Lines{"a.enter", "a.exit", "b.enter", "b.exit"}));
}

TEST(GameState, DefaultHelpText)
{
    GameState s;
    EXPECT_STREQ(s.GetHelpText(), "No Help Available");
}

}  // namespace
