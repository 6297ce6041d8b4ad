// The controlled cameras with scripted keys, cursor and mouse: steering by
// keys, buttons and wheel, the saved states and their file (in this run's own
// folder), the window and input switches, the orbiting camera, the view the
// cameras give, and the one tick timer of the thread.
#include "SceneTestSupport.h"

#include "Engine/CachedText.h"
#include "Engine/ControlledCamera.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Font.h"
#include "Engine/VectorMath.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

using namespace SceneTesting;
using VectorMath::Cross;
using VectorMath::Normalized;

namespace
{
const float kPi = 3.1415927f;

// Stands in for the system's keyboard, cursor, window and mouse. Tests set its fields before a
// tick, and what the camera does to the cursor is written back and recorded for them to check.
class CScriptedInput : public CControlledCameraInput
{
public:
    // Held keys and toggled keys are separate sets because Caps Lock counts by its toggled state,
    // whether or not it is being pressed.
    bool IsKeyDown(int nKey) override { return m_Down.count(nKey) != 0; }
    bool IsKeyToggled(int nKey) override { return m_Toggled.count(nKey) != 0; }
    bool GetCursorPos(POINT* pPoint) override
    {
        *pPoint = m_Cursor;
        return true;
    }
    void SetCursorPos(int x, int y) override
    {
        // The new position is also what GetCursorPos reports next, as on a real desktop. A camera
        // that puts the cursor back therefore measures the following motion from there.
        m_Cursor = POINT{x, y};
        m_CursorSets.push_back(m_Cursor);
    }
    void ShowCursor(bool bShow) override { m_ShowCalls.push_back(bShow); }
    // The handle is ignored, so a test may give the camera a made-up window and still control its
    // rectangle.
    bool GetWindowRect(HWND, RECT* pRect) override
    {
        *pRect = m_Window;
        return true;
    }
    CDirectInputMouse::Totals PollMouse() override
    {
        // Counting the polls lets the timer test see that ticks reached the camera without looking
        // at its position.
        ++m_nPolls;
        return m_Mouse;
    }

    void MoveMouse(LONG dx, LONG dy, LONG wheel = 0)
    {
        // These are running totals, never reset, so a camera has to subtract what it read at its
        // previous tick. Calling Tick twice after one MoveMouse must move it once.
        m_Mouse.x += dx;
        m_Mouse.y += dy;
        m_Mouse.wheel += wheel;
    }

    std::set<int> m_Down;
    std::set<int> m_Toggled;
    // The starting cursor lies inside the starting window, so a test that sets neither is not
    // taken for one with the cursor outside.
    POINT m_Cursor = {300, 200};
    RECT m_Window = {0, 0, 800, 600};
    CDirectInputMouse::Totals m_Mouse = {0, 0, 0};
    std::vector<POINT> m_CursorSets;
    std::vector<bool> m_ShowCalls;
    int m_nPolls = 0;
};

// The direction of view in the flying space, where z is ahead and y is up. Only the rotation acts
// on a normal, so a translation in the matrix would not matter.
D3DXVECTOR3 Forward(const CControlledCamera& camera)
{
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXVECTOR3 forward;
    D3DXVec3TransformNormal(&forward, &z, &camera.GetRotation());
    return forward;
}

std::vector<char> ReadFileBytes(const std::string& path)
{
    // Binary mode keeps every byte as written. A file that cannot be opened gives an empty vector,
    // which then fails the size checks of the tests.
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const void* pData, size_t nSize)
{
    // The size is given apart from the data so that a test can write a file that ends within a
    // record or just after the last one.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(pData), static_cast<std::streamsize>(nSize));
}

// Builds a record that passes the checks of ReadStates, so that a damage case fails through its
// one changed value and nothing else.
ControlledCameraState ValidState(const D3DXVECTOR3& position, float fov)
{
    // Zeroing first leaves no random bytes in the members not set below, which would reach the
    // file and could get the record refused.
    ControlledCameraState state = {};
    std::memcpy(state.m_Position, &position, sizeof(state.m_Position));
    D3DXMATRIX rotation;
    D3DXMatrixRotationY(&rotation, 0.5f);
    std::memcpy(state.m_Rotation, &rotation, sizeof(state.m_Rotation));
    // The look must have a length, since a zero vector gives an orbiting view no direction.
    state.m_Look[1] = 1.0f;
    state.m_fNear = 5.0f;
    state.m_fFar = 5000.0f;
    state.m_fFov = fov;
    state.m_Valid = 1;
    return state;
}

// Gives each test scripted input and an empty states file of its own. The camera instance is
// global, so it is destroyed between tests rather than carried over.
class ControlledCameraTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetControlledCameraInput(&m_Input);
        m_StatesFile = TestEnv::RunPath("ControlledCameraStates.bin");
        // A file left by an earlier test would make the first camera start from its state 1.
        DeleteFileA(m_StatesFile.c_str());
        SetControlledCameraStatesFile(m_StatesFile);
    }
    void TearDown() override
    {
        // The camera goes first, while the scripted input and the test's file are still in place.
        // Its destruction can write the states, and after the next lines they would no longer go
        // to the test's file.
        CControlledCamera::ReplaceInstance(nullptr);
        SetControlledCameraInput(nullptr);
        SetControlledCameraStatesFile(std::string());
        // A test may have pointed this at a local object, which no longer exists here. Clearing it
        // lets the next test begin with nothing picked.
        Font::GetDefault()->m_pPickedObject = nullptr;
    }

    // A camera of its own, not from the states file and not writing it.
    CControlledCamera* NewCamera()
    {
        // The order matters: the old camera may write its states as it is destroyed, so the file
        // is deleted after that and before the new camera looks for it. Pointers from earlier
        // calls are invalid from here on.
        CControlledCamera::ReplaceInstance(nullptr);
        DeleteFileA(m_StatesFile.c_str());
        CControlledCamera* pCamera = CControlledCamera::GetInstance(nullptr);
        pCamera->SetWriteStatesOnDestruction(false);
        return pCamera;
    }

    // Runs one tick with exactly these keys held. Mouse motion added before the call is used up by
    // this tick, and the keys are released again so that a later tick does not see them.
    void TickWith(CControlledCamera* pCamera, std::initializer_list<int> keys)
    {
        m_Input.m_Down = keys;
        pCamera->Tick();
        m_Input.m_Down.clear();
    }

    CScriptedInput m_Input;
    std::string m_StatesFile;
};

TEST_F(ControlledCameraTest, KeysAndWheelMoveByTheStep)
{
    // The moves are in the flying space: x to the right, y up and z ahead. The default step is 40,
    // and Caps Lock divides it by five, hence the 8.
    struct Case
    {
        const char* name;
        std::initializer_list<int> keys;
        bool bCapsLock, bWasd;
        D3DXVECTOR3 move;
    };
    const Case kCases[] = {
        {"Forward", {VK_UP}, false, false, D3DXVECTOR3(0, 0, 40)},
        {"Back", {VK_DOWN}, false, false, D3DXVECTOR3(0, 0, -40)},
        {"Left", {VK_LEFT}, false, false, D3DXVECTOR3(-40, 0, 0)},
        {"Right", {VK_RIGHT}, false, false, D3DXVECTOR3(40, 0, 0)},
        {"LeftWins", {VK_LEFT, VK_RIGHT}, false, false, D3DXVECTOR3(-40, 0, 0)},
        {"Up", {VK_INSERT}, false, false, D3DXVECTOR3(0, 40, 0)},
        {"Down", {VK_END}, false, false, D3DXVECTOR3(0, -40, 0)},
        {"CapsLockSlows", {VK_UP, VK_INSERT}, true, false, D3DXVECTOR3(0, 8, 8)},
        {"LettersNeedWasd", {'W', 'D'}, false, false, D3DXVECTOR3(0, 0, 0)},
        {"Wasd", {'W', 'D', 'R'}, false, true, D3DXVECTOR3(40, 40, 40)},
        {"WasdDown", {'S', 'A', 'F'}, false, true, D3DXVECTOR3(-40, -40, -40)},
        {"WasdLeavesArrows", {VK_UP}, false, true, D3DXVECTOR3(0, 0, 0)},
    };
    CControlledCamera* pCamera = NewCamera();
    EXPECT_EQ(pCamera->GetName(), "ControlledCamera");
    EXPECT_EQ(pCamera->GetMoveStep(), CControlledCamera::DefaultMoveStep);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Starting each case at the origin makes the position equal to the move. The rotation is
        // never touched here, so ahead stays +z.
        pCamera->SetPosition(D3DXVECTOR3(0, 0, 0));
        pCamera->SetWasdKeys(c.bWasd);
        m_Input.m_Toggled.clear();
        if (c.bCapsLock)
            m_Input.m_Toggled.insert(VK_CAPITAL);
        TickWith(pCamera, c.keys);
        ExpectVectorNear(*pCamera->GetPosition(), c.move);
    }

    // A wheel notch moves 120 x 0.05 steps along the view, whatever the keys.
    pCamera->SetWasdKeys(false);
    m_Input.m_Toggled.clear();
    pCamera->SetPosition(D3DXVECTOR3(0, 0, 0));
    // 120 x 0.05 is 6 steps, and 6 x 40 is 240. If the held arrow were added as well, the result
    // would be 280.
    m_Input.MoveMouse(0, 0, 120);
    TickWith(pCamera, {VK_UP});
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(0, 0, 240));
    // Motion counts once.
    TickWith(pCamera, {});
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(0, 0, 240));
}

TEST_F(ControlledCameraTest, TheMouseTurnsAndStopsShortOfThePoles)
{
    CControlledCamera* pCamera = NewCamera();
    m_Input.m_Cursor = POINT{123, 45};

    // Across: a turn about the vertical, and the keys follow the new view.
    m_Input.MoveMouse(100, 0);
    TickWith(pCamera, {VK_LBUTTON});
    // 100 counts at 0.002 radians each make 0.2 radians. Motion to the right turns the view from
    // +z towards +x.
    ExpectVectorNear(Forward(*pCamera), D3DXVECTOR3(std::sin(0.2f), 0.0f, std::cos(0.2f)));
    // No new motion was added, so the held button leaves the view as it is and the 40 units go
    // along the turned direction.
    TickWith(pCamera, {VK_LBUTTON, VK_UP});
    ExpectVectorNear(*pCamera->GetPosition(), Forward(*pCamera) * 40.0f);

    // Up and down: each step is taken only while it stays 0.01 from the pole.
    for (int direction : {1, -1})
    {
        // 40 steps of 0.2 radians ask for 8 radians, more than the whole way from pole to pole, so
        // the camera has to end at its limit.
        for (int i = 0; i < 40; ++i)
        {
            m_Input.MoveMouse(0, direction * 100);
            TickWith(pCamera, {VK_LBUTTON});
        }
        // The angle from straight up: 0 at the upper pole, pi at the lower one. Moving the mouse
        // down increases it.
        const float elevation = std::acos(Forward(*pCamera).y);
        if (direction > 0)
        {
            // A step that would cross the limit is refused whole, not shortened, so the view can
            // stop up to 0.2 before it. From pi / 2, seven steps reach 2.971 and an eighth would
            // give 3.171, beyond 3.132.
            EXPECT_LE(elevation, kPi - 0.01f + 1e-4f);
            EXPECT_GT(elevation, kPi - 0.01f - 0.2f);
        }
        else
        {
            EXPECT_GE(elevation, 0.01f - 1e-4f);
            EXPECT_LT(elevation, 0.01f + 0.2f);
        }
    }

    // The cursor is held where the turn began and let go when it ends.
    ASSERT_FALSE(m_Input.m_CursorSets.empty());
    for (const POINT& p : m_Input.m_CursorSets)
    {
        EXPECT_EQ(p.x, 123);
        EXPECT_EQ(p.y, 45);
    }
    // A position away from the start of the turn shows that releasing the button puts the cursor
    // back once, and that later ticks leave it alone.
    m_Input.m_Cursor = POINT{700, 500};
    const size_t nSets = m_Input.m_CursorSets.size();
    TickWith(pCamera, {});
    ASSERT_EQ(m_Input.m_CursorSets.size(), nSets + 1);
    EXPECT_EQ(m_Input.m_CursorSets.back().x, 123);
    TickWith(pCamera, {});
    EXPECT_EQ(m_Input.m_CursorSets.size(), nSets + 1);
}

TEST_F(ControlledCameraTest, TheMiddleButtonOrbitsThePickedObjectAndTheRightOnePans)
{
    CControlledCamera* pCamera = NewCamera();
    // Nothing picked: round the origin.
    pCamera->SetPosition(D3DXVECTOR3(0, 0, -100));
    // 100 counts are again 0.2 radians. Turning (0, 0, -100) about the vertical by that angle
    // gives about (-19.9, 0, -98.0).
    m_Input.MoveMouse(100, 0);
    TickWith(pCamera, {VK_MBUTTON});
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(-100 * std::sin(0.2f), 0, -100 * std::cos(0.2f)));

    // A picked object stands with z up; the camera flies with y up.
    Object picked("Picked");
    picked.SetWorldMatrix(Translation(10, 20, 30));
    Font::GetDefault()->m_pPickedObject = &picked;
    // The picked object's (10, 20, 30) with y and z swapped, which is the same point in the
    // camera's y-up space.
    const D3DXVECTOR3 pivot(10, 30, 20);
    pCamera->SetPosition(pivot + D3DXVECTOR3(0, 0, -50));
    // Motion on both axes at once must not let the distance drift, so the radius is checked after
    // each tick and not only at the end.
    for (int i = 0; i < 5; ++i)
    {
        m_Input.MoveMouse(37, 11);
        TickWith(pCamera, {VK_MBUTTON});
        const D3DXVECTOR3 offset = *pCamera->GetPosition() - pivot;
        EXPECT_NEAR(D3DXVec3Length(&offset), 50.0f, 1e-3f);
    }
    // Guards against a camera that keeps its distance by not moving. Five times 37 counts are 0.37
    // radians, which at radius 50 shifts x by about 18.
    EXPECT_GT(std::fabs(pCamera->GetPosition()->x - pivot.x), 10.0f);

    // Panning: sideways and up or down in the view, 0.3 steps per count.
    CControlledCamera* pFlat = NewCamera();
    // The new camera stands at the origin with an unturned view, so the shifts fall on single
    // axes: 10 counts x 0.3 x 40 is 120. Motion down moves the camera down.
    m_Input.MoveMouse(10, 0);
    TickWith(pFlat, {VK_RBUTTON});
    ExpectVectorNear(*pFlat->GetPosition(), D3DXVECTOR3(120, 0, 0));
    m_Input.MoveMouse(0, 10);
    TickWith(pFlat, {VK_RBUTTON});
    ExpectVectorNear(*pFlat->GetPosition(), D3DXVECTOR3(120, -120, 0));
}

TEST_F(ControlledCameraTest, DigitKeysSaveRestoreAndForgetStates)
{
    CControlledCamera* pCamera = NewCamera();
    pCamera->SetPosition(D3DXVECTOR3(1, 2, 3));
    // Turning the view first makes the saved rotation differ from the identity, so the restore
    // below has something to prove.
    m_Input.MoveMouse(50, 0);
    TickWith(pCamera, {VK_LBUTTON});
    pCamera->SetFov(0.8f);
    const D3DXMATRIX savedRotation = pCamera->GetRotation();
    // Control with a digit saves the state, the digit alone restores it and Shift with the digit
    // forgets it.
    TickWith(pCamera, {VK_CONTROL, '3'});
    EXPECT_EQ(pCamera->GetState(3).m_Valid, 1);

    pCamera->SetPosition(D3DXVECTOR3(100, 200, 300));
    // A translation by nothing is the identity, so this undoes the turn.
    pCamera->SetRotation(Translation(0, 0, 0));
    pCamera->SetFov(1.2f);
    TickWith(pCamera, {'3'});
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(1, 2, 3));
    ExpectMatrixNear(pCamera->GetRotation(), savedRotation);
    EXPECT_FLOAT_EQ(pCamera->GetFov(), 0.8f);
    EXPECT_TRUE(pCamera->WasStateRestored());

    // After forgetting, the same digit must leave the newly set position alone.
    TickWith(pCamera, {VK_SHIFT, '3'});
    pCamera->SetPosition(D3DXVECTOR3(100, 200, 300));
    TickWith(pCamera, {'3'});
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(100, 200, 300));
    // A state never saved is nothing to restore.
    TickWith(pCamera, {'7'});
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(100, 200, 300));
}

TEST_F(ControlledCameraTest, StatesPersistAndTheNextCameraStartsAtStateOne)
{
    CControlledCamera* pCamera = NewCamera();
    // NewCamera switched the writing off, and here the file is what is tested.
    pCamera->SetWriteStatesOnDestruction(true);
    pCamera->SetPosition(D3DXVECTOR3(5, 6, 7));
    pCamera->SetFov(0.9f);
    D3DXMATRIX rotation;
    D3DXMatrixRotationY(&rotation, 0.3f);
    pCamera->SetRotation(rotation);
    pCamera->SaveState(1);
    // State 0 gets another position, so a next camera that started from the first record instead
    // of state 1 would be noticed.
    pCamera->SetPosition(D3DXVECTOR3(-1, -1, -1));
    pCamera->SaveState(0);
    // Destroying the instance is what writes the file. No other call in this test does.
    CControlledCamera::ReplaceInstance(nullptr);
    EXPECT_EQ(CControlledCamera::FindInstance(), nullptr);

    const std::vector<char> bytes = ReadFileBytes(m_StatesFile);
    // All ten records of 128 bytes are written, though just two states were saved.
    ASSERT_EQ(bytes.size(), 1280u);
    // Records never saved are all zero.
    for (size_t i = 2 * 128; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    // Byte 108 of a record holds its valid flag, so this is the flag of state 1. The layout of the
    // file depends on that offset staying where it is.
    EXPECT_EQ(bytes[128 + 108], 1);

    CControlledCamera* pNext = CControlledCamera::GetInstance(nullptr);
    pNext->SetWriteStatesOnDestruction(false);
    EXPECT_TRUE(pNext->WasStateRestored());
    ExpectVectorNear(*pNext->GetPosition(), D3DXVECTOR3(5, 6, 7));
    ExpectMatrixNear(pNext->GetRotation(), rotation);
    EXPECT_FLOAT_EQ(pNext->GetFov(), 0.9f);
    // Near and far stay the camera's own; the step follows its far distance.
    EXPECT_FLOAT_EQ(pNext->GetNear(), 2.0f);
    // The step is 0.0025 of this distance: 70000 x 0.0025 is 175.
    EXPECT_FLOAT_EQ(pNext->GetFar(), 70000.0f);
    EXPECT_FLOAT_EQ(pNext->GetMoveStep(), 175.0f);
}

TEST_F(ControlledCameraTest, DamagedStatesFilesAndRecordsAreRefused)
{
    // Two records are valid and each damage case touches one of them. The other shows whether the
    // refusal is limited to that record or covers the whole file.
    ControlledCameraState states[CControlledCamera::StateCount] = {};
    states[1] = ValidState(D3DXVECTOR3(1, 2, 3), 0.7f);
    states[2] = ValidState(D3DXVECTOR3(4, 5, 6), 0.7f);
    struct Case
    {
        const char* name;
        void (*damage)(ControlledCameraState*);
        size_t nBytes;
        bool bState1, bState2;
        // Null means that reading must log nothing at all.
        const char* pszLogged;
    };
    // A file must hold whole records and no more than ten of them. Three records are accepted,
    // while 1279 or 1281 bytes lose every state. Inside a file of proper size, a bad record is
    // refused alone.
    const Case kCases[] = {
        {"Whole", [](ControlledCameraState*) {}, 1280, true, true, nullptr},
        {"ShortButWholeRecords", [](ControlledCameraState*) {}, 3 * 128, true, true, nullptr},
        {"CutRecord", [](ControlledCameraState*) {}, 1279, false, false, "is not 10 records of 128 bytes"},
        {"TooLong", [](ControlledCameraState*) {}, 1281, false, false, "is not 10 records of 128 bytes"},
        {"NotANumber", [](ControlledCameraState* s) { s[1].m_Position[1] = std::nanf(""); }, 1280, false, true,
         "camera state 1 of"},
        {"Infinite", [](ControlledCameraState* s) { s[1].m_Rotation[5] = INFINITY; }, 1280, false, true,
         "camera state 1 of"},
        {"ValidFlagNotABoolean", [](ControlledCameraState* s) { s[1].m_Valid = 7; }, 1280, false, true,
         "camera state 1 of"},
        {"NoProjection", [](ControlledCameraState* s) { s[2].m_fNear = 0.0f; }, 1280, true, false,
         "camera state 2 of"},
        // Every number finite, and still a projection or a view that is not.
        {"FieldOfViewTooNarrow", [](ControlledCameraState* s) { s[1].m_fFov = 1e-40f; }, 1280, false, true,
         "camera state 1 of"},
        {"DistancesOverflowTheProjection",
         [](ControlledCameraState* s) {
             // Both distances fit a float, whose largest value is about 3.403e38, but a projection
             // multiplies them and their product does not.
             s[2].m_fNear = 3.0e38f;
             s[2].m_fFar = 3.4e38f;
         },
         1280, true, false, "camera state 2 of"},
        {"LookOverflowsTheOrbitingView",
         [](ControlledCameraState* s) {
             // Each component is finite, but its square would be 1e76, so the length of this
             // vector cannot be computed in floats.
             s[1].m_Look[1] = 1e38f;
             s[1].m_Look[2] = 1e38f;
         },
         1280, false, true, "camera state 1 of"},
        {"RotationOverflowsTheFlyingView",
         [](ControlledCameraState* s) {
             // The matrix is the identity except for one tiny scale. Its inverse would need 1 /
             // 1e-41, which is too large for a float.
             const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
             std::memcpy(s[2].m_Rotation, &identity, sizeof(s[2].m_Rotation));
             s[2].m_Rotation[5] = 1e-41f;
         },
         1280, true, false, "camera state 2 of"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The spare record at the end gives the 1281-byte case a byte to read that is still inside
        // the array.
        ControlledCameraState file[CControlledCamera::StateCount + 1] = {};
        // Each case damages a fresh copy, so nothing carries over to the next one.
        std::copy(states, states + CControlledCamera::StateCount, file);
        c.damage(file);
        WriteFileBytes(m_StatesFile, file, c.nBytes);
        // A camera outside the global instance, reading just when told to. Its writing is off so
        // that its destruction leaves the states file alone.
        CControlledCamera camera;
        camera.SetWriteStatesOnDestruction(false);
        // The capture starts right before the read, so an empty log speaks for ReadStates alone.
        LogCapture log;
        camera.ReadStates(m_StatesFile);
        EXPECT_EQ(camera.GetState(1).m_Valid != 0, c.bState1);
        EXPECT_EQ(camera.GetState(2).m_Valid != 0, c.bState2);
        if (c.pszLogged)
            EXPECT_TRUE(log.Contains(c.pszLogged)) << log.Text();
        else
            EXPECT_EQ(log.Text(), "");
        // A refused record never brings a camera anywhere.
        camera.SetPosition(D3DXVECTOR3(9, 9, 9));
        // Restoring a refused state must do nothing, which leaves the camera at (9, 9, 9).
        camera.RestoreState(1);
        ExpectVectorNear(*camera.GetPosition(), c.bState1 ? D3DXVECTOR3(1, 2, 3) : D3DXVECTOR3(9, 9, 9));
    }
}

TEST_F(ControlledCameraTest, TheStatesFileLivesInTheUsersOwnFolder)
{
    // Gives up the test's own file so that the default path can be seen.
    SetControlledCameraStatesFile(std::string());
    char szFolder[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szFolder), S_OK);
    EXPECT_EQ(GetControlledCameraStatesFile(),
              std::string(szFolder) + "\\Zorvane\\Torvella 3D Screensaver\\ControlledCameraStates.bin");

    // Missing folders on the way are made when the states are written.
    const std::string nested = TestEnv::RunPath("a\\b\\States.bin");
    CControlledCamera camera;
    // Essential here: the default path is in force, so a write at destruction would land in the
    // user's real folder. The write below names its own file instead.
    camera.SetWriteStatesOnDestruction(false);
    camera.SaveState(4);
    EXPECT_TRUE(camera.WriteStates(nested));
    EXPECT_EQ(ReadFileBytes(nested).size(), 1280u);
}

TEST_F(ControlledCameraTest, WithoutAStatesFileTheCameraStartsAtTheSceneCamera)
{
    Camera scene("Scene");
    // The scene camera stands in a space with z up, while the flying camera works with y up.
    // Position and angles are therefore expected converted below.
    PlaceCamera(scene, D3DXVECTOR3(100, 200, 300), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    float x, y, z;
    scene.GetEulerAngles(&x, &y, &z);

    CControlledCamera* pCamera = CControlledCamera::GetInstance(&scene);
    pCamera->SetWriteStatesOnDestruction(false);
    // While an instance exists, a further call returns it. The scene camera passed matters when
    // the instance is made.
    EXPECT_EQ(CControlledCamera::GetInstance(nullptr), pCamera);
    EXPECT_FALSE(pCamera->WasStateRestored());
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(100, 300, 200));
    // Far comes back from a difference close to 0: a few units of 10000.
    EXPECT_NEAR(pCamera->GetNear(), Camera::DefaultNear, 1e-2f);
    EXPECT_NEAR(pCamera->GetFar(), Camera::DefaultFar, 5.0f);
    // With a scene camera the step is 0.005 of the far distance, so the tolerance of 5 for that
    // distance shrinks by the same factor.
    EXPECT_NEAR(pCamera->GetMoveStep(), Camera::DefaultFar * 0.005f, 5.0f * 0.005f);
    // Going from z up to y up is a quarter turn about x, so the scene's x angle gains pi / 2. The
    // turn about the vertical, z in the scene, becomes the y angle.
    EXPECT_NEAR(pCamera->GetAngles().x, x + kPi / 2, 1e-5f);
    EXPECT_NEAR(pCamera->GetAngles().y, z, 1e-5f);

    // Neither a file nor a scene camera: the far defaults.
    CControlledCamera::ReplaceInstance(nullptr);
    // The earlier camera is already destroyed at this point, so the next GetInstance has to build
    // a new one, and it must find no file.
    DeleteFileA(m_StatesFile.c_str());
    CControlledCamera* pBare = CControlledCamera::GetInstance(nullptr);
    pBare->SetWriteStatesOnDestruction(false);
    EXPECT_FLOAT_EQ(pBare->GetNear(), 100.0f);
    EXPECT_FLOAT_EQ(pBare->GetFar(), 260000.0f);
    EXPECT_FLOAT_EQ(pBare->GetFov(), kPi / 3);
}

TEST_F(ControlledCameraTest, OutsideItsWindowOrWithInputOffTheCameraStaysPut)
{
    CControlledCamera* pCamera = NewCamera();
    // The handle names no real window. It just gives the camera a window to ask about, and the
    // scripted input answers with the rectangle below.
    pCamera->SetWindow(reinterpret_cast<HWND>(0x1234));
    m_Input.m_Window = RECT{100, 100, 500, 400};
    // 600 is to the right of the window's edge at 500, while the height is within it.
    m_Input.m_Cursor = POINT{600, 200};
    m_Input.MoveMouse(300, 0);
    TickWith(pCamera, {VK_UP, VK_LBUTTON});
    EXPECT_TRUE(pCamera->IsCursorOutside());
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(0, 0, 0));
    ExpectVectorNear(Forward(*pCamera), D3DXVECTOR3(0, 0, 1));

    // Back inside (edges count): the motion made outside is not replayed.
    m_Input.m_Cursor = POINT{500, 400};
    // The button is held, so the 300 counts made outside would turn the view by 0.6 radians if
    // they had been kept for this tick.
    TickWith(pCamera, {VK_LBUTTON});
    EXPECT_FALSE(pCamera->IsCursorOutside());
    ExpectVectorNear(Forward(*pCamera), D3DXVECTOR3(0, 0, 1));

    // Input off: the held cursor is let go and nothing moves.
    EXPECT_FALSE(m_Input.m_CursorSets.empty());
    // The count is taken before the switch because the cursor must be released by SetInputDisabled
    // itself, without waiting for a tick.
    const size_t nSets = m_Input.m_CursorSets.size();
    pCamera->SetInputDisabled(true);
    EXPECT_EQ(m_Input.m_CursorSets.size(), nSets + 1);
    m_Input.MoveMouse(100, 100);
    TickWith(pCamera, {VK_UP, VK_LBUTTON});
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(0, 0, 0));
    ExpectVectorNear(Forward(*pCamera), D3DXVECTOR3(0, 0, 1));
    pCamera->SetInputDisabled(false);
    // With the input on again, a key moves by the usual step from the same place.
    TickWith(pCamera, {VK_UP});
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(0, 0, 40));
}

TEST_F(ControlledCameraTest, ControlKeysOfBothCameras)
{
    CControlledCamera flying;
    flying.SetWriteStatesOnDestruction(false);
    CRoundControlledCamera round(false);
    struct Case
    {
        unsigned key;
        bool bFlying, bFlyingWasd, bRound, bRoundWasd;
    };
    // For each key: whether the camera claims it with the arrow layout and with the letter layout.
    // The letters take over from the arrows, Insert and End, while digits, Control and Caps Lock
    // belong to both layouts. Delete and Page Down, which roll the view, are claimed by the round
    // camera alone, and it leaves the right and middle buttons and Shift free.
    const Case kCases[] = {
        {VK_LBUTTON, true, true, true, true},   {VK_RBUTTON, true, true, false, false},
        {VK_MBUTTON, true, true, false, false}, {VK_SHIFT, true, true, false, false},
        {VK_CONTROL, true, true, true, true},   {VK_CAPITAL, true, true, true, true},
        {'0', true, true, true, true},          {'9', true, true, true, true},
        {255, true, true, true, true},          {'W', false, true, false, true},
        {'F', false, true, false, true},        {VK_UP, true, true, true, false},
        {VK_END, true, true, true, false},      {VK_INSERT, true, true, true, false},
        {VK_DELETE, false, false, true, false}, {VK_NEXT, false, false, true, false},
        {VK_ESCAPE, false, false, false, false}, {VK_SPACE, false, false, false, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.key);
        // Both cameras are set back for each key, because the end of the previous pass left them
        // on the letters.
        flying.SetWasdKeys(false);
        round.SetWasdKeys(false);
        EXPECT_EQ(flying.IsControlKey(c.key), c.bFlying);
        EXPECT_EQ(round.IsControlKey(c.key), c.bRound);
        flying.SetWasdKeys(true);
        round.SetWasdKeys(true);
        EXPECT_EQ(flying.IsControlKey(c.key), c.bFlyingWasd);
        EXPECT_EQ(round.IsControlKey(c.key), c.bRoundWasd);
    }
}

TEST_F(ControlledCameraTest, TheFlyingCameraLooksAlongItsViewInAZUpScene)
{
    TestHarness::CRecordingDevice device;
    // Apply goes through the shared state manager, so one for this device has to exist before the
    // camera is applied.
    GraphicsTest::FreshStateManager(&device);
    CControlledCamera* pCamera = NewCamera();
    TickWith(pCamera, {VK_UP});
    pCamera->Apply(&device);
    EXPECT_EQ(g_pActiveCamera, pCamera);
    // Forward in the flying space is +y of the scene.
    EXPECT_NEAR(pCamera->GetWorldMatrix()._42, 40.0f, 1e-4f);
    // The camera has moved to y = 40 and looks along +y, so a point at y = 50 lies 10 units
    // straight ahead in view space.
    const D3DXVECTOR3 ahead(0, 50, 0);
    D3DXVECTOR3 seen;
    D3DXVec3TransformCoord(&seen, &ahead, &pCamera->GetViewMatrix());
    ExpectVectorNear(seen, D3DXVECTOR3(0, 0, 10));
    ExpectMatrixNear(*static_cast<D3DXMATRIX*>(CDeviceStateManager::GetInstance()->GetTransform(D3DTS_VIEW)),
                     pCamera->GetViewMatrix());
    pCamera->SetSwapYZ(true);
    // The flying position is (0, 0, 40). With the swap on, it is reported in the scene's order of
    // axes.
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(0, 40, 0));
    // The device is local to this test, so neither the active camera nor the state manager may be
    // left for the next one.
    g_pActiveCamera = nullptr;
    CDeviceStateManager::SetInstance(nullptr);
}

TEST_F(ControlledCameraTest, MakeViewMatrixMatchesALookAt)
{
    const D3DXVECTOR3 eye(3, -4, 5), at(-1, 2, 0.5f), up(0, 0, 1);
    D3DXMATRIX lookAt;
    D3DXMatrixLookAtLH(&lookAt, &eye, &at, &up);
    // MakeViewMatrix is given axes of unit length at right angles to each other. The plain up
    // vector is not at right angles to this sloping view, so it is rebuilt as forward x right.
    // Swapping the factors of either product would mirror the picture.
    const D3DXVECTOR3 forward = Normalized(at - eye);
    const D3DXVECTOR3 right = Normalized(Cross(up, forward));
    ExpectMatrixNear(MakeViewMatrix(right, Cross(forward, right), forward, eye), lookAt);
}

TEST_F(ControlledCameraTest, TheRoundCameraOrbitsRollsAndLooks)
{
    CRoundControlledCamera* pCamera = CRoundControlledCamera::GetInstance(false);
    // Both kinds of camera share one global instance, so making one kind takes the place of the
    // other.
    EXPECT_EQ(CControlledCamera::FindInstance(), pCamera);
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(0, 0, 20000));
    ExpectVectorNear(pCamera->GetLookDirection(), D3DXVECTOR3(0, 1, 0));
    pCamera->UpdateView();
    D3DXVECTOR3 seen;
    const D3DXVECTOR3 ahead(0, 100, 20000);
    D3DXVec3TransformCoord(&seen, &ahead, &pCamera->GetViewMatrix());
    ExpectVectorNear(seen, D3DXVECTOR3(0, 0, 100), 1e-2f);

    // Orbit keys keep the distance from the pivot and the look's angle to it.
    const D3DXVECTOR3 d0 = Normalized(*pCamera->GetPosition());
    const D3DXVECTOR3 look0 = pCamera->GetLookDirection();
    // The cosine of the angle between the look and the line from the pivot. Orbiting turns both
    // together, so it must come out unchanged.
    const float lookAngle = D3DXVec3Dot(&d0, &look0);
    for (int i = 0; i < 7; ++i)
        TickWith(pCamera, {VK_LEFT});
    for (int i = 0; i < 3; ++i)
        TickWith(pCamera, {VK_UP});
    TickWith(pCamera, {VK_RIGHT});
    TickWith(pCamera, {VK_DOWN});
    const D3DXVECTOR3 d1 = Normalized(*pCamera->GetPosition());
    EXPECT_NEAR(D3DXVec3Length(pCamera->GetPosition()), 20000.0f, 1.0f);
    const D3DXVECTOR3 look1 = pCamera->GetLookDirection();
    EXPECT_NEAR(D3DXVec3Dot(&d1, &look1), lookAngle, 1e-4f);
    // Six steps one way and two the other, 0.01 each.
    const D3DXVECTOR3 travelled = d1 - d0;
    // Seven lefts less one right are 6 steps, three ups less one down are 2. On the unit sphere
    // that is a chord of about sqrt(0.0036 + 0.0004), or 0.063.
    EXPECT_NEAR(D3DXVec3Length(&travelled), std::sqrt(0.06f * 0.06f + 0.02f * 0.02f), 2e-3f);

    // Distance and roll keys.
    pCamera->SetDistance(1000.0f);
    TickWith(pCamera, {VK_INSERT});
    EXPECT_NEAR(D3DXVec3Length(pCamera->GetPosition()), 1100.0f, 1e-2f);
    TickWith(pCamera, {VK_END});
    TickWith(pCamera, {VK_END});
    // Two steps of 100 back from 1100. Steps of a tenth of the distance would give 891 here.
    EXPECT_NEAR(D3DXVec3Length(pCamera->GetPosition()), 900.0f, 1e-2f);
    TickWith(pCamera, {VK_DELETE});
    EXPECT_NEAR(pCamera->GetRoll(), -0.01f, 1e-6f);
    TickWith(pCamera, {VK_NEXT});
    TickWith(pCamera, {VK_NEXT});
    // The two presses add 0.02 to the -0.01 left by Delete.
    EXPECT_NEAR(pCamera->GetRoll(), 0.01f, 1e-6f);
    // With these options the roll and distance keys are ignored, so the next tick must leave both
    // values as they were.
    pCamera->SetOptions(true, false, false, false);
    TickWith(pCamera, {VK_NEXT, VK_INSERT});
    EXPECT_NEAR(pCamera->GetRoll(), 0.01f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Length(pCamera->GetPosition()), 900.0f, 1e-2f);

    // A distance is kept from the origin, through which the camera orbits,
    // in the direction from the pivot.
    pCamera->SetPivot(D3DXVECTOR3(100, 0, 0));
    const D3DXVECTOR3 fromPivot = Normalized(*pCamera->GetPosition() - D3DXVECTOR3(100, 0, 0));
    pCamera->SetDistance(50.0f);
    ExpectVectorNear(*pCamera->GetPosition(), fromPivot * 50.0f, 1e-3f);
}

TEST_F(ControlledCameraTest, TheRoundCamerasElevationLimitsTurnTheLookAwayFromItsSide)
{
    // From (0, 0, 500) with the pivot at the origin, looking along +y: the
    // look turns from the pivot about cross(d, look), the -x axis, by the
    // limits' middle, to the -y side.
    CRoundControlledCamera* pCamera = CRoundControlledCamera::GetInstance(false);
    // Here d is (0, 0, 1), and its cross product with the look (0, 1, 0) is (-1, 0, 0), the axis
    // of the turn checked below.
    pCamera->SetPositionAndLook(D3DXVECTOR3(0, 0, 500), D3DXVECTOR3(0, 1, 0));
    ASSERT_GT(pCamera->GetLookDirection().y, 0.0f);
    const float middle = (0.2f + 1.0f) / 2;
    // Setting the limits turns the look at once, with no tick in between.
    pCamera->SetElevationLimits(0.2f, 1.0f);
    // The turn starts from the direction to the pivot, (0, 0, -1). The middle of the limits is
    // 0.6, which gives about (0, -0.565, -0.825).
    ExpectVectorNear(pCamera->GetLookDirection(), D3DXVECTOR3(0, -std::sin(middle), -std::cos(middle)), 1e-5f);
}

TEST_F(ControlledCameraTest, TheRoundCamerasMouseLookKeepsTheCursorInItsSquare)
{
    CRoundControlledCamera* pCamera = CRoundControlledCamera::GetInstance(false);
    m_Input.m_Cursor = POINT{390, 200};
    // The first tick with the button down hides the cursor and notes where it was. Motion is
    // measured from the following tick on.
    TickWith(pCamera, {VK_LBUTTON});
    ASSERT_EQ(m_Input.m_ShowCalls, std::vector<bool>{false});

    // 30 pixels to the right leave the square: the cursor goes to its middle
    // and the turn is still 30 pixels' worth.
    const D3DXVECTOR3 look = pCamera->GetLookDirection();
    // Sideways motion turns the look about the line from the pivot to the camera, so the expected
    // look is built with this axis.
    const D3DXVECTOR3 d = Normalized(*pCamera->GetPosition());
    m_Input.m_Cursor = POINT{420, 200};
    TickWith(pCamera, {VK_LBUTTON});
    ASSERT_FALSE(m_Input.m_CursorSets.empty());
    EXPECT_EQ(m_Input.m_CursorSets.back().x, 200);
    D3DXMATRIX turn;
    D3DXMatrixRotationAxis(&turn, &d, 30 * -0.002f);
    D3DXVECTOR3 expected;
    D3DXVec3TransformNormal(&expected, &look, &turn);
    ExpectVectorNear(pCamera->GetLookDirection(), expected);
    // The cursor was put at 200, so this is 5 pixels more, 35 in all since the button went down.
    // Measured from the old 420 it would be a jump of 215 the other way.
    m_Input.m_Cursor = POINT{205, 200};
    TickWith(pCamera, {VK_LBUTTON});
    D3DXMatrixRotationAxis(&turn, &d, 35 * -0.002f);
    D3DXVec3TransformNormal(&expected, &look, &turn);
    ExpectVectorNear(pCamera->GetLookDirection(), expected);

    // Let go: the cursor returns where it was hidden and shows again.
    TickWith(pCamera, {});
    // The cursor returns to where the button was first pressed, not to the middle of the square.
    EXPECT_EQ(m_Input.m_CursorSets.back().x, 390);
    EXPECT_EQ(m_Input.m_ShowCalls, (std::vector<bool>{false, true}));

    // The elevation check refuses a look beyond the limits.
    pCamera->SetOptions(true, true, true, true);
    pCamera->SetElevationLimits(0.5235988f, 2.0943952f);
    const D3DXVECTOR3 before = pCamera->GetLookDirection();
    const D3DXVECTOR3 d0 = Normalized(*pCamera->GetPosition());
    // The angle between the look and the direction to the pivot, for which the dot product is
    // negated. Setting the limits has just placed it in their middle, at about 1.309.
    EXPECT_NEAR(std::acos(-D3DXVec3Dot(&d0, &before)), (0.5235988f + 2.0943952f) / 2, 1e-4f);
    m_Input.m_Cursor = POINT{200, 200};
    // Starts a new hold at (200, 200), so that the first motion below is measured from there.
    TickWith(pCamera, {VK_LBUTTON});
    for (int i = 0; i < 20; ++i)
    {
        // 300 pixels are 0.6 radians. Whichever way the look turns from 1.309, one such step fits
        // between the limits and a second would pass one of them, so the later ones have to be
        // refused.
        m_Input.m_Cursor = POINT{200, 200 + 300};
        TickWith(pCamera, {VK_LBUTTON});
        const D3DXVECTOR3 now = pCamera->GetLookDirection();
        const float elevation = std::acos(-D3DXVec3Dot(&d0, &now));
        EXPECT_GE(elevation, 0.5235988f - 1e-4f);
        EXPECT_LE(elevation, 2.0943952f + 1e-4f);
    }
}

TEST_F(ControlledCameraTest, TheRoundCameraKeepsItsOwnStates)
{
    CRoundControlledCamera* pCamera = CRoundControlledCamera::GetInstance(true);
    pCamera->SetPivot(D3DXVECTOR3(1, 2, 3));
    pCamera->SetPositionAndLook(D3DXVECTOR3(0, 0, 500), D3DXVECTOR3(0, 1, 0));
    const D3DXVECTOR3 look = pCamera->GetLookDirection();
    // Gives the saved state a roll other than 0. The second Delete below takes it to -0.02, and
    // restoring must bring back -0.01.
    TickWith(pCamera, {VK_DELETE});
    pCamera->SetFov(0.6f);
    TickWith(pCamera, {VK_CONTROL, '1'});
    TickWith(pCamera, {VK_LEFT});
    TickWith(pCamera, {VK_DELETE});
    TickWith(pCamera, {'1'});
    ExpectVectorNear(*pCamera->GetPosition(), D3DXVECTOR3(0, 0, 500));
    ExpectVectorNear(pCamera->GetLookDirection(), look);
    EXPECT_NEAR(pCamera->GetRoll(), -0.01f, 1e-6f);

    // Written when it goes; the next one starts from state 1.
    CControlledCamera::ReplaceInstance(nullptr);
    // The previous camera still had its writing on, so its destruction left the file that this one
    // starts from.
    CRoundControlledCamera* pNext = CRoundControlledCamera::GetInstance(true);
    pNext->SetWriteStatesOnDestruction(false);
    EXPECT_TRUE(pNext->WasStateRestored());
    ExpectVectorNear(*pNext->GetPosition(), D3DXVECTOR3(0, 0, 500));
    ExpectVectorNear(pNext->GetPivot(), D3DXVECTOR3(1, 2, 3));
    EXPECT_NEAR(pNext->GetRoll(), -0.01f, 1e-6f);
    EXPECT_FLOAT_EQ(pNext->GetFov(), 0.6f);

    // Without the file it neither reads nor writes.
    CRoundControlledCamera* pPlain = CRoundControlledCamera::GetInstance(false);
    // This call made a new camera although one existed, which the flying camera's GetInstance does
    // not do. The valid file on disk must have no effect on it.
    EXPECT_FALSE(pPlain->WasStateRestored());
    ExpectVectorNear(*pPlain->GetPosition(), D3DXVECTOR3(0, 0, CRoundControlledCamera::DefaultDistance));
}

TEST_F(ControlledCameraTest, OneTimerTicksTheCameraHoweverOftenOneIsMade)
{
    // Three cameras follow one another as the instance. If each started a timer and left it
    // running, more than one timer would show up in the loop below.
    CControlledCamera* pCamera = NewCamera();
    CRoundControlledCamera::GetInstance(false);
    NewCamera();
    (void)pCamera;
    std::set<UINT_PTR> timers;
    int nTimerMessages = 0;
    // The wait gives up after 20 seconds, so a missing timer fails the test instead of hanging it.
    // The unsigned subtraction stays right when the tick count wraps round.
    const DWORD start = GetTickCount();
    while (nTimerMessages < 10 && GetTickCount() - start < 20000)
    {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // A timer that belongs to the thread and not to a window posts its messages with a
            // null window and its id in wParam.
            if (msg.message == WM_TIMER && msg.hwnd == nullptr)
            {
                timers.insert(msg.wParam);
                ++nTimerMessages;
            }
            // Dispatching is what runs the timer's callback. Messages merely taken from the queue
            // would never tick the camera.
            DispatchMessageA(&msg);
        }
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
    ASSERT_EQ(nTimerMessages, 10);
    // Ten messages with a single id: the timer is shared by all the cameras made above.
    EXPECT_EQ(timers.size(), 1u);
    // Every tick reads the mouse.
    EXPECT_GE(m_Input.m_nPolls, 10);
}
} // namespace
