// The state cache and the buffer pools against the same work sent straight to
// the device, in one run on the real device:
//   - redundant state sets: the cache drops them, the device takes every one;
//   - a drawing routine's bracket: push, a dozen sets of which two change,
//     pop; against the dozen sets and the two restores on the device;
//   - a frame of pooled-buffer updates: many small vertex ranges, a tenth of
//     them rewritten, every one bound; against one device buffer per client
//     locked and bound directly.
//
//   DeviceLayerBench.exe [--quick]
#include "BenchUtil.h"
#include "Engine/BufferManager.h"
#include "Engine/DeviceStateManager.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
double Seconds(const std::function<void()>& work)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&end);
    return static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
}

const D3DRENDERSTATETYPE kStates[12] = {
    D3DRS_ZENABLE,         D3DRS_ZWRITEENABLE,     D3DRS_ALPHATESTENABLE, D3DRS_ALPHABLENDENABLE,
    D3DRS_SRCBLEND,        D3DRS_DESTBLEND,        D3DRS_CULLMODE,        D3DRS_FOGENABLE,
    D3DRS_LIGHTING,        D3DRS_COLORVERTEX,      D3DRS_ZFUNC,           D3DRS_TEXTUREFACTOR,
};

void BenchStates(IDirect3DDevice9* pDevice, CDeviceStateManager* pCache, int nSets, int nDraws)
{
    // Every state already holds the value set.
    DWORD values[12];
    for (int i = 0; i < 12; ++i)
        values[i] = pCache->GetRenderState(kStates[i]);
    const double cached = Seconds([&] {
        for (int i = 0; i < nSets; ++i)
            pCache->SetRenderState(kStates[i % 12], values[i % 12]);
    });
    const double direct = Seconds([&] {
        for (int i = 0; i < nSets; ++i)
            pDevice->SetRenderState(kStates[i % 12], values[i % 12]);
    });
    std::printf("redundant state sets: %.1f M/s filtered by the cache, %.1f M/s sent to the device; "
                "device/cache time %.1f\n",
                nSets / cached / 1e6, nSets / direct / 1e6, direct / cached);

    // A drawing routine: twelve sets, two of which change something.
    auto routineValue = [&](int i, int draw) { return i < 2 ? static_cast<DWORD>(draw & 1) : values[i]; };
    const double bracketCached = Seconds([&] {
        for (int d = 0; d < nDraws; ++d)
        {
            pCache->PushStates();
            for (int i = 0; i < 12; ++i)
                pCache->SetRenderState(kStates[i], routineValue(i, d));
            pCache->PopStates();
        }
    });
    const double bracketDirect = Seconds([&] {
        for (int d = 0; d < nDraws; ++d)
        {
            for (int i = 0; i < 12; ++i)
                pDevice->SetRenderState(kStates[i], routineValue(i, d));
            pDevice->SetRenderState(kStates[0], values[0]);
            pDevice->SetRenderState(kStates[1], values[1]);
        }
    });
    std::printf("push, 12 sets (2 changing), pop: %.3f us through the cache, %.3f us on the device; "
                "device/cache time %.2f\n",
                bracketCached / nDraws * 1e6, bracketDirect / nDraws * 1e6, bracketDirect / bracketCached);
}

void BenchPools(IDirect3DDevice9* pDevice, int nFrames)
{
    const int nClients = 200, nChanged = 20;
    const UINT vertexBytes = 28, size = 64 * vertexBytes;
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    std::vector<BYTE> source(size, 0x5A);

    std::vector<std::shared_ptr<CManagedVertexBuffer>> pooled;
    for (int i = 0; i < nClients; ++i)
        pooled.push_back(CVertexBufferManager::GetInstance()->CreateBuffer(size, fvf, D3DUSAGE_WRITEONLY,
                                                                           D3DPOOL_DEFAULT, false, "Bench"));
    for (auto& p : pooled)
        p->Update();
    std::vector<IDirect3DVertexBuffer9*> own(nClients, nullptr);
    for (auto& p : own)
        pDevice->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT, &p, nullptr);

    int next = 0;
    auto pooledFrames = [&](int n) {
        for (int f = 0; f < n; ++f)
        {
            for (int c = 0; c < nChanged; ++c)
                std::memcpy(pooled[(next + c) % nClients]->GetData(true), source.data(), size);
            next = (next + nChanged) % nClients;
            for (auto& p : pooled)
            {
                IDirect3DVertexBuffer9* pBuffer = p->GetBuffer();
                pDevice->SetStreamSource(0, pBuffer, p->GetOffset(), vertexBytes);
            }
        }
    };
    auto directFrames = [&](int n) {
        for (int f = 0; f < n; ++f)
        {
            for (int c = 0; c < nChanged; ++c)
            {
                void* pData = nullptr;
                IDirect3DVertexBuffer9* pBuffer = own[(next + c) % nClients];
                if (SUCCEEDED(pBuffer->Lock(0, size, &pData, 0)))
                {
                    std::memcpy(pData, source.data(), size);
                    pBuffer->Unlock();
                }
            }
            next = (next + nChanged) % nClients;
            for (auto* p : own)
                pDevice->SetStreamSource(0, p, 0, vertexBytes);
        }
    };
    // Drivers (Wine's among them) change how they keep a buffer after its
    // first maps; both sides get the same warm-up before they are timed.
    const int nWarmUp = 500;
    pooledFrames(nWarmUp);
    directFrames(nWarmUp);
    next = 0;
    const double pooledTime = Seconds([&] { pooledFrames(nFrames); });
    next = 0;
    const double directTime = Seconds([&] { directFrames(nFrames); });
    std::printf("frame of buffer updates (%d ranges of %u bytes, %d rewritten, all bound): %.1f us pooled, "
                "%.1f us with own device buffers; direct/pooled time %.2f\n",
                nClients, size, nChanged, pooledTime / nFrames * 1e6, directTime / nFrames * 1e6,
                directTime / pooledTime);
    pDevice->SetStreamSource(0, nullptr, 0, 0);
    for (auto* p : own)
        p->Release();
    pooled.clear();
    CVertexBufferManager::DestroyInstance();
}
} // namespace

int main(int argc, char** argv)
{
    const bool bQuick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    IDirect3D9* pD3D = nullptr;
    IDirect3DDevice9* pDevice = Bench::CreateDevice("DeviceLayerBench", &pD3D);
    if (!pDevice)
    {
        std::printf("no Direct3D device\n");
        return 1;
    }
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->Init(pDevice);
    BenchStates(pDevice, pCache, bQuick ? 200000 : 5000000, bQuick ? 20000 : 500000);
    BenchPools(pDevice, bQuick ? 200 : 5000);
    CDeviceStateManager::SetInstance(nullptr);
    pDevice->Release();
    pD3D->Release();
    return 0;
}
