// The state cache on the real device (wrapped by the recording device so the
// calls that reach it can be counted) and, for failures, on the stand-alone
// recording device.
#include "Engine/DeviceObject.h"
#include "Engine/DeviceStateManager.h"
#include "Graphics/Device/DeviceStateTables.h"
#include "Harness/DeviceFixture.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/TestDevice.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstring>
#include <memory>

using TestHarness::CRecordingDevice;

namespace
{
// Several render states hold a float, but SetRenderState takes a DWORD, so the bits have to pass
// over unchanged. 1.0f becomes 0x3F800000; a static_cast would give 1 instead.
DWORD FloatBits(float f)
{
    return __builtin_bit_cast(DWORD, f);
}

// Tests change state through m_pManager, count what gets through on m_pDevice, and read the result
// from s_pReal->Device(). Reading from the real device keeps the check apart from both the cache
// and the recorded calls.
class DeviceStateTest : public GraphicsTest::TResetDeviceFixture<128>
{
protected:
    // The plane y = 2 in world space, seen from (0, 0, -10).
    void SetUpClipPlane(D3DXMATRIX* pView, D3DXMATRIX* pProjection)
    {
        // The four numbers are a, b, c, d of ax + by + cz + d = 0, which gives y - 2 = 0 here.
        // Points above the plane come out positive: y = 3 gives 1.
        const float plane[4] = {0.0f, 1.0f, 0.0f, -2.0f};
        const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(pView, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(pProjection, 1.0f, 1.0f, 1.0f, 100.0f);
        // Both matrices go through the manager, because its own view and projection are what the
        // clip-space form of the plane is worked out from. The caller gets the same matrices back
        // to repeat the calculation.
        m_pManager->SetTransform(D3DTS_VIEW, pView);
        m_pManager->SetTransform(D3DTS_PROJECTION, pProjection);
        m_pManager->SetClipPlane(0, plane);
    }

    // What the next draw gets: the cache sends what it still holds first.
    DWORD DeviceRenderState(D3DRENDERSTATETYPE state)
    {
        // This commit can itself add calls to the recording, so a test that counts calls has to
        // read its counts before it asks for a value here.
        m_pManager->CommitStates();
        DWORD value = 0;
        s_pReal->Device()->GetRenderState(state, &value);
        return value;
    }

    // One triangle from memory, through the cache.
    void DrawTriangle()
    {
        // The member order has to match the vertex format set below: XYZRHW takes the four floats
        // and DIFFUSE the colour after them, for a stride of 20 bytes.
        struct Vertex
        {
            float x, y, z, rhw;
            D3DCOLOR colour;
        };
        const Vertex vertices[3] = {{0, 0, 0, 1, 0xFFFFFFFF}, {8, 0, 0, 1, 0xFFFFFFFF}, {0, 8, 0, 1, 0xFFFFFFFF}};
        m_pManager->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        // Beginning and ending the scene goes straight to the real device, so these two calls stay
        // out of the recorded ones. The draw goes through the manager, which is what makes it send
        // the waiting states.
        s_pReal->Device()->BeginScene();
        m_pManager->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(Vertex));
        s_pReal->Device()->EndScene();
    }

    static ULONG RefCount(IUnknown* pObject)
    {
        // COM has no call that just reads the count, but Release returns what is left. The AddRef
        // before it keeps the pair balanced, so the object is left as it was.
        pObject->AddRef();
        return pObject->Release();
    }
};

TEST_F(DeviceStateTest, CacheStartsAtTheDeviceDefaults)
{
    // Every state the cache holds must equal what a fresh device reports, or a
    // change to the default value would be dropped as "no change".
    using namespace DeviceStateTables;
    // Compares the cached value with the device's for each entry of one table. The name goes into
    // the failure message, since a bare state number would be hard to place.
    auto checkTable = [&](const RenderStateDefault* pTable, size_t nCount) {
        for (size_t i = 0; i < nCount; ++i)
        {
            const RenderStateDefault& r = pTable[i];
            // Depends on the device and the present parameters; the cache takes
            // the values of a usual device.
            if (r.state == D3DRS_POINTSIZE_MAX || r.state == D3DRS_DEBUGMONITORTOKEN)
                continue;
            EXPECT_EQ(m_pManager->GetRenderState(r.state), DeviceRenderState(r.state)) << r.pszName;
        }
    };
    checkTable(g_RenderStates, g_RenderStateCount);
    checkTable(g_OtherRenderStates, g_OtherRenderStateCount);

    // Texture stage types have gaps in their numbering, so they come from a table and not from a
    // counter as the sampler types below do.
    for (DWORD s = 0; s < CDeviceStateManager::StageCount; ++s)
        for (size_t i = 0; i < g_StageTypeCount; ++i)
        {
            DWORD value = 0;
            s_pReal->Device()->GetTextureStageState(s, g_StageTypes[i].type, &value);
            EXPECT_EQ(m_pManager->GetTextureStageState(s, g_StageTypes[i].type), value)
                << "stage " << s << " " << g_StageTypes[i].pszName;
        }
    // Sampler types run without gaps from ADDRESSU, 1, to ELEMENTINDEX, 12, so a plain counter
    // with a cast reaches each of them.
    for (DWORD s = 0; s < CDeviceStateManager::SamplerCount; ++s)
        for (DWORD t = D3DSAMP_ADDRESSU; t <= D3DSAMP_ELEMENTINDEX; ++t)
        {
            DWORD value = 0;
            s_pReal->Device()->GetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(t), &value);
            EXPECT_EQ(m_pManager->GetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(t)), value)
                << "sampler " << s << " type " << t;
        }
}

TEST_F(DeviceStateTest, StatesReachTheDeviceOnlyWhenTheyChange)
{
    struct Case
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // Includes states whose default is not 0: setting them to 0 must get through.
    const Case cases[] = {
        {D3DRS_ALPHABLENDENABLE, TRUE},  {D3DRS_SRCBLENDALPHA, 0}, {D3DRS_COLORWRITEENABLE1, 0},
        {D3DRS_CCW_STENCILFUNC, 0},      {D3DRS_BLENDOPALPHA, 0},  {D3DRS_FOGEND, FloatBits(0.0f)},
        {D3DRS_CULLMODE, D3DCULL_NONE},
    };
    // Each value must differ from the state's default, or no call would be due and the count of 1
    // would fail. D3DRS_FOGEND, for example, starts at 1.0f and is set to 0.0f.
    for (const Case& c : cases)
    {
        m_pDevice->ClearCalls();
        m_pManager->SetRenderState(c.state, c.value);
        // The repeat checks that a state still waiting is not queued twice: two equal sets and one
        // commit must come to one device call.
        m_pManager->SetRenderState(c.state, c.value);
        EXPECT_EQ(m_pDevice->CountCalls("SetRenderState"), 0u) << c.state << ": sent before a draw needs it";
        m_pManager->CommitStates();
        EXPECT_EQ(m_pDevice->CountCalls("SetRenderState"), 1u) << c.state;
        // Read after the count, because DeviceRenderState commits again. The value check also
        // catches a call that was sent with the wrong argument.
        EXPECT_EQ(DeviceRenderState(c.state), c.value) << c.state;
    }

    m_pDevice->ClearCalls();
    m_pManager->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE); // already so
    m_pManager->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_POINT);   // already so
    m_pManager->CommitStates();
    // The size of the whole list is checked, not the count of one name, so a call of another kind
    // would fail the test as well.
    EXPECT_EQ(m_pDevice->Calls().size(), 0u);
    m_pManager->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    m_pManager->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_pManager->CommitStates();
    // One call for the stage state and one for the sampler state.
    EXPECT_EQ(m_pDevice->Calls().size(), 2u);
    DWORD value = 0;
    s_pReal->Device()->GetSamplerState(2, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR));
}

TEST_F(DeviceStateTest, NestedLevelsPopBackToWhatTheyWere)
{
    // The depth function goes from LESSEQUAL to GREATER on the first level and to NEVER on the
    // second. The first pop must give GREATER, the value at the second push, and not the default;
    // the second pop gives LESSEQUAL.
    m_pManager->PushStates();
    m_pManager->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER); // a -> b
    m_pManager->PushStates();
    m_pManager->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER); // b -> c
    m_pManager->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    m_pManager->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    // Puts the inner level's values on the device, so the pop has real changes to undo there and
    // not just waiting ones to drop.
    m_pManager->CommitStates();
    m_pManager->PopStates();
    EXPECT_EQ(DeviceRenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_GREATER));
    DWORD value = 0;
    // This direct read needs no commit of its own: DeviceRenderState just above has already
    // flushed what the pop put back, stage and sampler states included.
    s_pReal->Device()->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
    s_pReal->Device()->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_WRAP));
    m_pManager->PopStates();
    EXPECT_EQ(DeviceRenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(m_pManager->GetLevel(), 0);
}

TEST_F(DeviceStateTest, PopRestoresOnlyWhatDiffersInOrderOfFirstChange)
{
    // Four states are touched, but three differ when the level ends. LIGHTING goes from TRUE to
    // FALSE and back, so it needs no call; ZENABLE goes from TRUE through FALSE to USEW and needs
    // one, straight back to TRUE.
    m_pManager->PushStates();
    m_pManager->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_pManager->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pManager->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_ADD);
    m_pManager->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_pManager->SetRenderState(D3DRS_LIGHTING, TRUE);      // changed back: nothing to restore
    m_pManager->SetRenderState(D3DRS_ZENABLE, D3DZB_USEW); // changed twice: one restore
    // The changed values have to be on the device before the pop, or it would have nothing to put
    // right there and the three calls checked below would not be due.
    m_pManager->CommitStates();
    m_pDevice->ClearCalls();
    m_pManager->PopStates();
    EXPECT_EQ(m_pDevice->Calls().size(), 0u) << "restored before a draw needs it";
    m_pManager->CommitStates();

    const auto& calls = m_pDevice->Calls();
    ASSERT_EQ(calls.size(), 3u);
    // The calls come grouped by kind: render states, then stage states, then sampler states. The
    // sampler was changed first in this level and is still restored last.
    EXPECT_EQ(calls[0].name, "SetRenderState");
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{D3DRS_ZENABLE, D3DZB_TRUE}));
    EXPECT_EQ(calls[1].name, "SetTextureStageState");
    // Arguments are recorded in the order of the device method's parameters, here stage, type and
    // value. SELECTARG1 is the default alpha operation of stage 0.
    EXPECT_EQ(calls[1].args, (std::vector<uint64_t>{0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}));
    EXPECT_EQ(calls[2].name, "SetSamplerState");
    EXPECT_EQ(calls[2].args, (std::vector<uint64_t>{1, D3DSAMP_MAGFILTER, D3DTEXF_POINT}));
}

// A routine's states reach the device with its draw; what the next routine
// sets again of them, and what a pop puts back that the next draw sets again,
// never goes. A texture bound and replaced before a draw never reaches the
// device either, and is held meanwhile.
TEST_F(DeviceStateTest, OnlyWhatTheNextDrawNeedsReachesTheDevice)
{
    IDirect3DTexture9* pFirst = GraphicsTest::MakeSolidTexture(s_pReal->Device(), 0xFF0000FF);
    IDirect3DTexture9* pSecond = GraphicsTest::MakeSolidTexture(s_pReal->Device(), 0xFFFF0000);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    // The count before the manager has seen the texture. The checks in the lambda are relative to
    // it, so they do not depend on how many references a new texture starts with.
    const ULONG nSecondRefs = RefCount(pSecond);
    // The lambda runs twice with the same states. After the first run the pop has put the defaults
    // back in the cache, but the device still has the routine's values, as no draw followed. The
    // second run asks for just those values, so nothing has to be sent.
    auto routine = [&] {
        m_pManager->PushStates();
        m_pManager->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_pManager->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_pManager->SetTexture(0, pSecond);
        EXPECT_EQ(RefCount(pSecond), nSecondRefs + 1) << "a waiting texture is held";
        // Replacing the waiting texture must drop the reference taken for it, or each texture
        // replaced before a draw would leak one.
        m_pManager->SetTexture(0, pFirst);
        EXPECT_EQ(RefCount(pSecond), nSecondRefs);
        DrawTriangle();
        m_pManager->PopStates();
    };
    m_pDevice->ClearCalls();
    routine();
    EXPECT_EQ(m_pDevice->CountCalls("SetRenderState"), 2u);
    ASSERT_EQ(m_pDevice->CallsOf("SetTexture").size(), 1u);
    // args[0] is the stage and args[1] the texture pointer stored as an integer. It has to be the
    // first texture, as the second was replaced before the draw.
    EXPECT_EQ(m_pDevice->CallsOf("SetTexture")[0].args[1], reinterpret_cast<uintptr_t>(pFirst));

    m_pDevice->ClearCalls();
    routine();
    EXPECT_EQ(m_pDevice->CountCalls("SetRenderState"), 0u);
    EXPECT_EQ(m_pDevice->CountCalls("SetTexture"), 0u);
    // Shows that the second run did draw, so the two zero counts above mean filtered states and
    // not a routine that did nothing.
    EXPECT_EQ(m_pDevice->CountCalls("DrawPrimitiveUP"), 1u);

    // A draw that does not set them gets them as the pop put them back.
    m_pDevice->ClearCalls();
    DrawTriangle();
    // The device still has blending on and SRCALPHA from the routine, while the cache went back to
    // the defaults at the pop. This draw has to send both of them.
    EXPECT_EQ(m_pDevice->CountCalls("SetRenderState"), 2u);
    EXPECT_EQ(DeviceRenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));

    pFirst->Release();
    pSecond->Release();
}

// Direct3D 9 unbinds stream 0 after a draw from memory (and, indexed, the
// indices): the cache binds them again for the next draw that needs them.
TEST_F(DeviceStateTest, ADrawFromMemoryLeavesStreamZeroToBeBoundAgain)
{
    IDirect3DVertexBuffer9* pBuffer = nullptr;
    // A managed buffer does not stand in the way of a device reset, so it suits a test of binding
    // alone. Its 64 bytes make four vertices at the stride of 16.
    ASSERT_EQ(s_pReal->Device()->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &pBuffer, nullptr), D3D_OK);
    m_pManager->SetStreamSource(0, pBuffer, 0, 16);
    m_pDevice->ClearCalls();
    m_pManager->SetStreamSource(0, pBuffer, 0, 16);
    EXPECT_EQ(m_pDevice->CountCalls("SetStreamSource"), 0u);
    DrawTriangle();
    // The arguments are the same as before, yet this call must get through. If the cache still
    // believed the buffer was bound, it would drop the call as no change and a later draw would
    // have no stream 0.
    m_pManager->SetStreamSource(0, pBuffer, 0, 16);
    EXPECT_EQ(m_pDevice->CountCalls("SetStreamSource"), 1u);
    pBuffer->Release();
}

// A reset fails while a default-pool resource is still referenced: the
// cache lets go of a texture that waited for a draw before it resets.
TEST_F(DeviceStateTest, AResetSucceedsWithATextureStillWaitingForADraw)
{
    IDirect3DTexture9* pTarget = nullptr;
    ASSERT_EQ(s_pReal->Device()->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                               &pTarget, nullptr),
              D3D_OK);
    m_pManager->SetTexture(0, pTarget);
    // With the test's own reference gone, the one the cache took for the waiting texture is what
    // keeps the render target alive. If the manager did not let go of it, the reset below would
    // fail.
    pTarget->Release();
    // Reset takes the parameters by non-const pointer and may write to them, so it gets a copy and
    // not the values the real device wrapper keeps.
    D3DPRESENT_PARAMETERS pp = s_pReal->PresentParameters();
    EXPECT_TRUE(m_pManager->Reset(&pp));
}

TEST_F(DeviceStateTest, ChangesAtTheBaseLevelAreNeverRestored)
{
    // Set at level 0, before any push, so there is no saved value to return to. The push and pop
    // that follow must leave it alone.
    m_pManager->SetRenderState(D3DRS_FOGENABLE, TRUE);
    m_pManager->PushStates();
    m_pManager->PopStates();
    // The level must stay at 0 here and not become -1, or later pushes and pops would work on the
    // wrong level.
    m_pManager->PopStates(); // unmatched: refused
    EXPECT_EQ(DeviceRenderState(D3DRS_FOGENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(m_pManager->GetLevel(), 0);
}

TEST_F(DeviceStateTest, PushesPastTheLastLevelAreRefusedAndStillPairUp)
{
    LogCapture log;
    // Three pushes more than there are levels. Code that pushes too deep still calls its pops, so
    // the test pops as often as it pushed and must end at level 0 with the first value.
    const int nPushes = CDeviceStateManager::MaxLevel + 3;
    for (int i = 0; i < nPushes; ++i)
    {
        m_pManager->PushStates();
        // The values start at 1 because the default of ALPHAREF is 0. A level that failed to
        // restore would then leave a value other than the 0 expected at the end.
        m_pManager->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(i + 1));
    }
    EXPECT_EQ(m_pManager->GetLevel(), CDeviceStateManager::MaxLevel);
    EXPECT_NE(log.Text().find("ERROR: PushStates"), std::string::npos);
    for (int i = 0; i < nPushes; ++i)
        m_pManager->PopStates();
    EXPECT_EQ(m_pManager->GetLevel(), 0);
    EXPECT_EQ(DeviceRenderState(D3DRS_ALPHAREF), 0u);
}

TEST_F(DeviceStateTest, OutOfRangeIndicesAreRefusedAndLogged)
{
    LogCapture log;
    m_pDevice->ClearCalls();
    // Each bad index is the first one past its range, where an off-by-one check would let it
    // through. Stage state 33 follows D3DTSS_CONSTANT, which is 32, and sampler state 14 follows
    // D3DSAMP_DMAPOFFSET, which is 13.
    m_pManager->SetRenderState(static_cast<D3DRENDERSTATETYPE>(CDeviceStateManager::RenderStateCount), 1);
    m_pManager->SetTextureStageState(CDeviceStateManager::StageCount, D3DTSS_COLOROP, D3DTOP_ADD);
    m_pManager->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(33), 1);
    m_pManager->SetSamplerState(CDeviceStateManager::SamplerCount, D3DSAMP_MINFILTER, 2);
    m_pManager->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), 2);
    D3DLIGHT9 light = {};
    // The light itself gets a valid type, so the index is the reason for the refusals below.
    light.Type = D3DLIGHT_DIRECTIONAL;
    EXPECT_EQ(m_pManager->LightEnable(CDeviceStateManager::LightCount, TRUE), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pManager->SetLight(CDeviceStateManager::LightCount, &light), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pManager->GetLight(CDeviceStateManager::LightCount, &light), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->Calls().size(), 0u);
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERROR: SetRenderState"), std::string::npos);
    EXPECT_NE(text.find("ERROR: SetTextureStageState"), std::string::npos);
    EXPECT_NE(text.find("ERROR: SetSamplerState"), std::string::npos);
    EXPECT_NE(text.find("ERROR: LightEnable"), std::string::npos);
}

TEST_F(DeviceStateTest, ProjectionDepthBiasMovesOnlyTheNearPlane)
{
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.6f, 5.0f, 5000.0f);
    m_pManager->SetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX onDevice;
    s_pReal->Device()->GetTransform(D3DTS_PROJECTION, &onDevice);
    // With no bias the matrix must arrive bit for bit, so this is an exact comparison; the biased
    // one further down needs a tolerance.
    EXPECT_EQ(onDevice, projection);

    m_pManager->SetDepthBias(0.01f);
    D3DXMATRIX expected;
    // A bias of 0.01 moves the near plane from 5 to 5.05 and leaves the far plane at 5000. The
    // depth offset in the matrix changes from about -5.005 to -5.055, well over the tolerance of
    // 1e-3, so an ignored bias would be noticed.
    D3DXMatrixPerspectiveFovLH(&expected, 0.8f, 1.6f, 5.0f * 1.01f, 5000.0f);
    s_pReal->Device()->GetTransform(D3DTS_PROJECTION, &onDevice);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(static_cast<const float*>(onDevice)[i], static_cast<const float*>(expected)[i], 1e-3f) << i;
    // The manager gives back the matrix as the caller set it. If it kept the biased one, code that
    // reads the projection and sets it again would add the bias twice.
    EXPECT_EQ(*static_cast<D3DXMATRIX*>(m_pManager->GetTransform(D3DTS_PROJECTION)), projection);

    m_pDevice->ClearCalls();
    // The sum is a different float from 0.01f, but too close to matter. The manager has to compare
    // with a tolerance, or it would send the projection again for mere rounding noise.
    m_pManager->SetDepthBias(0.01f + 1e-8f);
    EXPECT_EQ(m_pDevice->CountCalls("SetTransform"), 0u);
    m_pManager->SetDepthBias(0.0f);
    s_pReal->Device()->GetTransform(D3DTS_PROJECTION, &onDevice);
    // Going back to no bias must give the exact original, which works from the kept matrix but not
    // by undoing the bias on the one sent.
    EXPECT_EQ(onDevice, projection);
}

TEST_F(DeviceStateTest, TypesWithoutASlotShareTheScratchMatrix)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    m_pDevice->ClearCalls();
    // World matrices 0 to 3 have the names D3DTS_WORLD to D3DTS_WORLD3; index 4 is the first
    // without one. It still reaches the device, and with no commit in between.
    m_pManager->SetTransform(D3DTS_WORLDMATRIX(4), &m);
    EXPECT_EQ(m_pDevice->CountCalls("SetTransform"), 1u);
    // Compares addresses, not contents: types without a slot give the same pointer. What is read
    // through it is the matrix last set for any of them, so 7 below returns what was set for 4.
    EXPECT_EQ(m_pManager->GetTransform(D3DTS_WORLDMATRIX(5)), m_pManager->GetTransform(D3DTS_WORLDMATRIX(4)));
    EXPECT_EQ(*static_cast<D3DXMATRIX*>(m_pManager->GetTransform(D3DTS_WORLDMATRIX(7))), m);
    EXPECT_NE(m_pManager->GetTransform(D3DTS_WORLD3), m_pManager->GetTransform(D3DTS_WORLDMATRIX(4)));
}

TEST_F(DeviceStateTest, ClipPlaneTakesTheFormTheDeviceNeeds)
{
    D3DXMATRIX view, projection;
    SetUpClipPlane(&view, &projection);

    // Clip planes off: nothing happens.
    m_pDevice->ClearCalls();
    EXPECT_FALSE(m_pManager->UpdateClipPlane());
    EXPECT_EQ(m_pDevice->Calls().size(), 0u);

    // The value is a bit mask with one bit per plane; 1 turns on plane 0, the one set up above.
    m_pManager->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    // Direct3D 9 takes user clip planes in world space for fixed-function vertices and in clip
    // space when a vertex shader is bound. The return value is true when the call has just
    // replaced the world form by the clip form.
    EXPECT_FALSE(m_pManager->UpdateClipPlane()); // no shader: world form
    float onDevice[4];
    s_pReal->Device()->GetClipPlane(0, onDevice);
    EXPECT_EQ(onDevice[3], -2.0f);

    ID3DXBuffer* pCode = nullptr;
    // The smallest shader that will do: it hands the position on untouched. It has to be bound,
    // not drawn with. The length passed below leaves out the terminating zero.
    const char szAsm[] = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    ASSERT_EQ(D3DXAssembleShader(szAsm, sizeof(szAsm) - 1, nullptr, nullptr, 0, &pCode, nullptr), D3D_OK);
    IDirect3DVertexShader9* pShader = nullptr;
    ASSERT_EQ(s_pReal->Device()->CreateVertexShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader),
              D3D_OK);
    pCode->Release();
    // The shader is bound on the real device and not through the manager, so UpdateClipPlane has
    // to find out from the device that one is there.
    s_pReal->Device()->SetVertexShader(pShader);
    EXPECT_TRUE(m_pManager->UpdateClipPlane());  // replaced the world form
    EXPECT_FALSE(m_pManager->UpdateClipPlane()); // clip form already there
    s_pReal->Device()->SetVertexShader(nullptr);
    pShader->Release();

    // The clip-space plane holds the transformed points of the world plane.
    s_pReal->Device()->GetClipPlane(0, onDevice);
    // D3DX multiplies row vectors from the left, so view comes before projection. The points below
    // all have y = 2 and must give zero with the clip-space plane after this transform.
    D3DXMATRIX vp = view * projection;
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(5, 2, 7), D3DXVECTOR3(-3, 2, 20)})
    {
        D3DXVECTOR4 c;
        D3DXVec3Transform(&c, &p, &vp);
        EXPECT_NEAR(onDevice[0] * c.x + onDevice[1] * c.y + onDevice[2] * c.z + onDevice[3] * c.w, 0.0f, 1e-3f);
    }
    // Points on the plane would give zero with all signs flipped too. The point at y = 3 settles
    // which side is kept: it must stay positive, as it is in world space.
    D3DXVECTOR4 above;
    const D3DXVECTOR3 abovePoint(0, 3, 0);
    D3DXVec3Transform(&above, &abovePoint, &vp);
    EXPECT_GT(onDevice[0] * above.x + onDevice[1] * above.y + onDevice[2] * above.z + onDevice[3] * above.w, 0.0f);
}

TEST_F(DeviceStateTest, AViewWrittenInPlaceReachesTheClipPlaneOnceMarked)
{
    // A camera writes the view slot and the device itself; the clip-space
    // plane follows only when the camera marks it.
    D3DXMATRIX view, projection;
    SetUpClipPlane(&view, &projection);
    const D3DXVECTOR3 at(0, 0, 0), up(0, 1, 0);
    m_pManager->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    // Works out the clip form for the first view. The calls below show that it is kept and not
    // worked out anew each time.
    m_pManager->SetClipPlaneInClipSpace();
    float before[4];
    s_pReal->Device()->GetClipPlane(0, before);

    D3DXMATRIX moved;
    const D3DXVECTOR3 movedEye(0, 5, -10);
    D3DXMatrixLookAtLH(&moved, &movedEye, &at, &up);
    *static_cast<D3DXMATRIX*>(m_pManager->GetTransform(D3DTS_VIEW)) = moved;
    // The new view now stands in the manager's slot and on the device, but neither write went
    // through SetTransform, so the manager has not noticed a change.
    s_pReal->Device()->SetTransform(D3DTS_VIEW, &moved);
    m_pManager->SetClipPlaneInClipSpace();
    float stale[4];
    s_pReal->Device()->GetClipPlane(0, stale);
    // Byte for byte the same plane, although the view has moved: without the mark the earlier
    // result stays in use.
    EXPECT_EQ(std::memcmp(stale, before, sizeof(before)), 0);

    m_pManager->MarkClipPlaneForRetransform();
    m_pManager->SetClipPlaneInClipSpace();
    float after[4];
    s_pReal->Device()->GetClipPlane(0, after);
    D3DXMATRIX vp = moved * projection;
    D3DXVECTOR4 c;
    // The point has y = 2, so it lies on the world plane, and it must give zero once the plane has
    // been transformed with the moved view.
    const D3DXVECTOR3 onPlane(4, 2, 9);
    D3DXVec3Transform(&c, &onPlane, &vp);
    EXPECT_NEAR(after[0] * c.x + after[1] * c.y + after[2] * c.z + after[3] * c.w, 0.0f, 1e-3f);
    m_pManager->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

TEST_F(DeviceStateTest, LightsAreCachedAndClearedByAReset)
{
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = D3DXVECTOR3(0, 0, 1);
    light.Diffuse.r = 1.0f;
    ASSERT_EQ(m_pManager->SetLight(3, &light), D3D_OK);
    D3DLIGHT9 out;
    // GetLight fills the structure even when it reports failure for a disabled light. A caller
    // that wants the data of such a light can use it in spite of the E_FAIL.
    EXPECT_EQ(m_pManager->GetLight(3, &out), E_FAIL); // copied, but disabled
    EXPECT_EQ(out.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(m_pManager->LightEnable(3, TRUE), D3D_OK);
    m_pDevice->ClearCalls();
    // Enabling a light that is already on succeeds without a device call and must not raise the
    // count of enabled lights, which stays at 1.
    EXPECT_EQ(m_pManager->LightEnable(3, TRUE), S_OK);
    EXPECT_EQ(m_pDevice->Calls().size(), 0u);
    EXPECT_EQ(m_pManager->GetEnabledLightCount(), 1);

    D3DPRESENT_PARAMETERS pp = s_pReal->PresentParameters();
    ASSERT_TRUE(m_pManager->Reset(&pp));
    EXPECT_FALSE(m_pManager->IsLightEnabled(3));
    EXPECT_EQ(m_pManager->GetEnabledLightCount(), 0);
    // The device lost the light with the reset; enabling it must reach it again.
    m_pDevice->ClearCalls();
    EXPECT_EQ(m_pManager->LightEnable(3, TRUE), D3D_OK);
    EXPECT_EQ(m_pDevice->CountCalls("LightEnable"), 1u);
}

// A device object with a default-pool vertex buffer of its own.
class CBufferHolder : public CDeviceObject
{
public:
    // The derived class does nothing to register itself; the base class has to see to that, as the
    // manager calls these objects in a reset. A null device gives a holder without a buffer that
    // just records when it is told.
    CBufferHolder(IDirect3DDevice9* pDevice, std::vector<int>* pOrder, int nId) : m_pOrder(pOrder), m_nId(nId)
    {
        if (pDevice)
            pDevice->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &m_pBuffer, nullptr);
    }
    // A virtual call in a destructor runs this class's own version. It also adds the id to the
    // list again, so the list has to outlive the holder.
    ~CBufferHolder() override { OnLostDevice(); }
    void OnLostDevice() override
    {
        if (m_pOrder)
            m_pOrder->push_back(m_nId);
        if (m_pBuffer)
            m_pBuffer->Release();
        // Cleared so that a second call, such as the destructor's after a reset, does not release
        // the buffer twice.
        m_pBuffer = nullptr;
    }
    IDirect3DVertexBuffer9* m_pBuffer = nullptr;

private:
    std::vector<int>* m_pOrder;
    int m_nId;
};

TEST_F(DeviceStateTest, ResetWithDefaultPoolResourcesAliveFailsUntilTheirOwnersLetGo)
{
    IDirect3DDevice9* pDevice = s_pReal->Device();
    D3DPRESENT_PARAMETERS pp = s_pReal->PresentParameters();
    // No device object owns this buffer, so nobody releases it when the manager announces the
    // reset, and Direct3D refuses with D3DERR_INVALIDCALL.
    IDirect3DVertexBuffer9* pLoose = nullptr;
    ASSERT_EQ(pDevice->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &pLoose, nullptr), D3D_OK);
    {
        LogCapture log;
        EXPECT_FALSE(m_pManager->Reset(&pp));
        EXPECT_NE(log.Text().find("FAILED to reset device: D3DERR_INVALIDCALL"), std::string::npos);
    }
    pLoose->Release();

    std::vector<int> order;
    CBufferHolder first(pDevice, &order, 1);
    CBufferHolder second(pDevice, &order, 2);
    ASSERT_NE(second.m_pBuffer, nullptr);
    m_pManager->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_pDevice->ClearCalls();
    // Fetched afresh, since the failed reset was given the earlier copy and may have changed it.
    pp = s_pReal->PresentParameters();
    EXPECT_TRUE(m_pManager->Reset(&pp));
    // The owners are told in the order they were created. The destructors add to the list as well,
    // but not until the test ends, after this check.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
}

TEST(DeviceStateFake, FailedResetLeavesTheCacheAlone)
{
    CRecordingDevice device;
    CDeviceStateManager* pManager = GraphicsTest::FreshStateManager(&device);
    std::vector<int> order;
    {
        CBufferHolder holder(nullptr, &order, 7);
        pManager->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Makes the next Reset on the recording device fail. The second reset below succeeds, so
        // the scripted result is used up by one call.
        device.Script("Reset", D3DERR_DEVICELOST);
        D3DPRESENT_PARAMETERS pp = {};
        device.ClearCalls();
        EXPECT_FALSE(pManager->Reset(&pp));
        EXPECT_EQ(order, std::vector<int>{7}); // told before the device's Reset
        // Index 0 means Reset was the first call to reach the device since the list was cleared;
        // the manager sent nothing before it.
        EXPECT_EQ(device.FindCall("Reset"), 0);
        // A failed reset leaves the device states unknown but not set back, so the cache keeps
        // FALSE. After the successful reset below it must read TRUE, the default.
        EXPECT_EQ(pManager->GetRenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
    }
    // Destroyed objects leave no entry behind and are not called again.
    EXPECT_EQ(pManager->GetDeviceObjectCount(), 0u);
    // Taken after the holder is gone, because its destructor also adds an entry: the list is {7,
    // 7} by now. A further entry would mean the manager had called a destroyed object.
    const size_t nCalls = order.size();
    D3DPRESENT_PARAMETERS pp = {};
    EXPECT_TRUE(pManager->Reset(&pp));
    EXPECT_EQ(order.size(), nCalls);
    EXPECT_EQ(pManager->GetRenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    // The recording device is a local of this test, so no manager that points to it may stay
    // installed afterwards.
    CDeviceStateManager::SetInstance(nullptr);
}

TEST(DeviceStateFake, FailedLightEnableChangesNothing)
{
    CRecordingDevice device;
    CDeviceStateManager* pManager = GraphicsTest::FreshStateManager(&device);
    device.Script("LightEnable", D3DERR_INVALIDCALL);
    EXPECT_EQ(pManager->LightEnable(0, TRUE), D3DERR_INVALIDCALL);
    // The cache may note the light as enabled after the device has agreed, not before. Otherwise a
    // later attempt would be dropped as no change and the light would stay dark.
    EXPECT_FALSE(pManager->IsLightEnabled(0));
    EXPECT_EQ(pManager->GetEnabledLightCount(), 0);
    D3DLIGHT9 light = {};
    device.Script("SetLight", D3DERR_INVALIDCALL);
    light.Type = D3DLIGHT_SPOT;
    EXPECT_EQ(pManager->SetLight(0, &light), D3DERR_INVALIDCALL);
    // The result is ignored because a disabled light gives E_FAIL but is copied all the same. The
    // structure held SPOT, so reading POINT shows that it was overwritten and that the refused
    // light was not stored.
    pManager->GetLight(0, &light);
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    CDeviceStateManager::SetInstance(nullptr);
}

TEST_F(DeviceStateTest, SelfTestFindsNoDifferences)
{
    LogCapture log;
    m_pManager->SelfTest(20, 500);
    // The search is case-sensitive: "Error:" is not the "ERROR:" that refused calls log in the
    // tests above. On failure the message is cut to the first 2000 characters of the log.
    EXPECT_EQ(log.Text().find("Error:"), std::string::npos) << log.Text().substr(0, 2000);
    EXPECT_EQ(m_pManager->GetLevel(), 0);
}
} // namespace
