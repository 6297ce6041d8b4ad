// A debugging aid: hammers the cache with random states inside random save
// levels and compares each with what the device reports back.
#include "Engine/DeviceStateManager.h"

#include "Engine/Log.h"
#include "Graphics/Device/DeviceStateTables.h"

#include <cstdlib>

namespace
{
// A random value the device accepts for the type.
DWORD RandomStageValue(D3DTEXTURESTAGESTATETYPE type)
{
    // Values are limited by type because an arbitrary number could be refused by the device, and
    // the comparison would then report a difference that is not the cache's doing.
    switch (type)
    {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
        return 1 + std::rand() % 26; // D3DTOP_DISABLE .. D3DTOP_LERP
    case D3DTSS_TEXCOORDINDEX:
        return std::rand() % 8;
    case D3DTSS_TEXTURETRANSFORMFLAGS:
        return std::rand() % 5;
    case D3DTSS_RESULTARG:
        return std::rand() % 2 ? D3DTA_CURRENT : D3DTA_TEMP;
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET: {
        float f = static_cast<float>(std::rand()) / RAND_MAX;
        // The device takes these float parameters as raw bits in a DWORD, so 0.5 has to arrive as
        // 0x3F000000 and not be converted to 0.
        return __builtin_bit_cast(DWORD, f);
    }
    default:
        return std::rand() % 7; // a D3DTA_ argument
    }
}
} // namespace

// Sets one random state at a time, commits it, and compares the cache with the device's answer;
// differences are only logged. The device must support state queries, which a pure device does
// not. Changes made while no own level is open belong to the caller's current level and remain
// after the test.
void CDeviceStateManager::SelfTest(int nPasses, int nSetsPerPass)
{
    using namespace DeviceStateTables;
    if (!m_pDevice)
        return;
    int nOwnPushes = 0;
    for (int pass = 0; pass < nPasses; ++pass)
    {
        for (int i = 0; i < nSetsPerPass; ++i)
        {
            if (std::rand() % 2)
            {
                const DWORD stage = std::rand() % 4;
                const StageTypeName& t = g_StageTypes[std::rand() % g_StageTypeCount];
                SetTextureStageState(stage, t.type, RandomStageValue(t.type));
                CommitStates();
                // Starts at 0 so that a query that fails without writing still leaves a defined
                // number to compare.
                DWORD deviceValue = 0;
                m_pDevice->GetTextureStageState(stage, t.type, &deviceValue);
                const DWORD cached = GetTextureStageState(stage, t.type);
                if (cached != deviceValue)
                    LogPrintf(&g_Log,
                              "Error: TextureStageState values not equal(Stage: %u; State: %s; ManagerValue: %i; "
                              "DeviceValue: %i)\n",
                              static_cast<unsigned>(stage), t.pszName, static_cast<int>(cached),
                              static_cast<int>(deviceValue));
            }
            else
            {
                const RenderStateDefault& r = g_RenderStates[std::rand() % g_RenderStateCount];
                SetRenderState(r.state, static_cast<DWORD>(std::rand() % 16));
                CommitStates();
                DWORD deviceValue = 0;
                m_pDevice->GetRenderState(r.state, &deviceValue);
                const DWORD cached = GetRenderState(r.state);
                if (cached != deviceValue)
                    LogPrintf(&g_Log,
                              "Error: RenderState values not equal(State: %s; ManagerValue: %i; DeviceValue: %i)\n",
                              r.pszName, static_cast<int>(cached), static_cast<int>(deviceValue));
            }
        }
        // About one pass in ten opens or closes a level, so later sets run at varying depths. The
        // own count keeps the test from popping a level that belongs to the caller; a push the
        // manager refuses is counted as well, because its pop is matched there.
        if (std::rand() % 10 == 0)
        {
            if (std::rand() % 2)
            {
                if (nOwnPushes < 9)
                {
                    PushStates();
                    ++nOwnPushes;
                }
            }
            else if (nOwnPushes > 0)
            {
                PopStates();
                --nOwnPushes;
            }
        }
    }
    // Leave the levels as they were found.
    while (nOwnPushes-- > 0)
        PopStates();
}
