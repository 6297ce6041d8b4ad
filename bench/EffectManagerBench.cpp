// The effect manager's cost as materials meet it, on the real device, with an
// effect library of 48 plain effects and one meta effect among the resources:
//   - the first scan of the program's effect files: listing the resources and
//     the quick read of every file's Name and Condition, with a fresh storage
//     and manager each time;
//   - a meta effect built for a new set of values (its Lua blocks expanded,
//     the text loaded, a high-level vertex shader compiled, a pixel shader
//     assembled, both created, the result stored in the cache), against the
//     same values found again in the cache.
// Times are processor time of the main thread, which runs all of our work;
// what Wine's and the driver's own threads do is not counted.
//
//   EffectManagerBench.exe [--quick]
#include "BenchUtil.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/EffectManager.h"
#include "Engine/Storage.h"

#include <cstdio>
#include <cstring>

namespace
{
// Runs work(0), work(1), ... in batches until the main thread has spent at
// least the target time in them; the time per call.
template <class Work> double PerCall(double target, int batch, Work work)
{
    const double start = Bench::MainThreadSeconds();
    double elapsed = 0.0;
    long long calls = 0;
    while (elapsed < target)
    {
        for (int i = 0; i < batch; ++i)
            work(calls++);
        elapsed = Bench::MainThreadSeconds() - start;
    }
    return elapsed / static_cast<double>(calls);
}

// What a material does: the cached effect for its values, else the meta
// effect expanded and built for them, then cached.
class MetaEffectBuilds
{
public:
    MetaEffectBuilds(EffectManager& manager, const Effect& meta) : m_Manager(manager), m_Meta(meta) {}

    Effect* Get(DWORD mixType, DWORD mixIndex)
    {
        CompiledEffectValues values = {{"MatDiffMixIndex", mixIndex}, {"MatDiffMixType", mixType}};
        if (Effect* pCached = m_Manager.FindCompiledEffect(m_Meta.GetFileName(), values))
            return pCached;
        Effect built(m_Meta);
        LuaVariableMap variables = {{"MatDiffMixIndex", &values["MatDiffMixIndex"]},
                                    {"MatDiffMixType", &values["MatDiffMixType"]}};
        g_LuaCurrentFileName = m_Meta.GetFileName();
        built.GetMetaText()->Update(&variables);
        built.BuildFromMetaText();
        m_Manager.AddCompiledEffect(m_Meta.GetFileName(), values, built);
        return m_Manager.FindCompiledEffect(m_Meta.GetFileName(), values);
    }

private:
    EffectManager& m_Manager;
    const Effect& m_Meta;
};

bool HasBothShaders(Effect* pEffect)
{
    Technique* pTechnique = pEffect ? pEffect->GetTechnique(0) : nullptr;
    Pass* pPass = pTechnique ? pTechnique->GetPass(0) : nullptr;
    return pPass && pPass->GetVertexShaders().size() == 1 && pPass->GetPixelShaders().size() == 1;
}
} // namespace

int main(int argc, char** argv)
{
    const bool bQuick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const double target = bQuick ? 0.3 : 3.0;
    IDirect3D9* pD3D = nullptr;
    IDirect3DDevice9* pDevice = Bench::CreateDevice("EffectManagerBench", &pD3D);
    if (!pDevice)
    {
        std::printf("no Direct3D device\n");
        return 1;
    }
    CDeviceStateManager::GetInstance()->Init(pDevice);

    size_t nFiles = 0;
    const double scan = PerCall(target, 1, [&](long long) {
        Storage::CMainStorage storage;
        EffectManager manager(&storage);
        manager.ScanEffectFiles();
        nFiles = manager.GetEffectFileCount();
    });

    int result = 0;
    {
        Storage::CMainStorage storage;
        EffectManager manager(&storage);
        const Effect* pMeta = manager.FindEffect({"Diffuse", "Diffuse2"}, "MatDiffMix.*");
        if (!pMeta || !pMeta->IsMeta())
        {
            std::printf("the meta effect was not found\n");
            result = 1;
        }
        else
        {
            MetaEffectBuilds builds(manager, *pMeta);
            if (!HasBothShaders(builds.Get(1, 0)))
            {
                std::printf("the meta effect did not build with its shaders\n");
                result = 1;
            }
            else
            {
                // Every call of the first measure meets values not built before.
                const double first = PerCall(target, 1, [&](long long i) {
                    builds.Get(static_cast<DWORD>(i % 4), static_cast<DWORD>(i + 1));
                });
                const double cached = PerCall(target, 10000, [&](long long) { builds.Get(1, 0); });
                std::printf("first scan of %u effect files: %.2f ms\n", static_cast<unsigned>(nFiles), scan * 1e3);
                std::printf("meta effect for new values: %.2f ms to build, %.3f us from the cache; "
                            "cached/first %.2g\n",
                            first * 1e3, cached * 1e6, cached / first);
            }
        }
    }
    CDeviceStateManager::SetInstance(nullptr);
    pDevice->Release();
    pD3D->Release();
    return result;
}
