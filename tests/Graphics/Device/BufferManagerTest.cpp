// The buffer pools: placement, growth, partial uploads and compaction on the
// stand-alone recording device (whose buffers are plain memory, so every lock
// can be checked), and drawing from pooled buffers on the real device.
#include "Engine/BufferManager.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/TestDevice.h"

#include <gtest/gtest.h>

#include <memory>

using TestHarness::CRecordingDevice;

namespace
{
// Sixteen bytes of position with rhw, four of colour and eight of texture coordinates make up the
// 28, so the 280 used throughout is ten vertices.
const DWORD kFvf28 = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 28-byte vertices
const DWORD kDynamic = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;

struct LockCall
{
    UINT offset, size;
    DWORD flags;
};

// Each test gets its own recording device and a fresh state manager, so scripted failures, changed
// capabilities and the call log do not carry over from one test to the next. The pools are reached
// through their singletons, which is why TearDown has to destroy them by hand.
class BufferPoolTest : public testing::Test
{
protected:
    void SetUp() override { m_pManager = GraphicsTest::FreshStateManager(&m_Device); }
    void TearDown() override
    {
        // By now the test body has returned and its handles are gone; the pools go next, while the
        // state manager and the device still exist.
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        CDeviceStateManager::SetInstance(nullptr);
    }

    // The format is fixed, so two calls with the same usage can land in one pooled buffer. The
    // defaults ask for a static buffer that may be shared.
    std::shared_ptr<CManagedVertexBuffer> Vertices(UINT size, DWORD usage = D3DUSAGE_WRITEONLY, bool bOwn = false)
    {
        return CVertexBufferManager::GetInstance()->CreateBuffer(size, kFvf28, usage, D3DPOOL_DEFAULT, bOwn, "Test");
    }

    // Fills the buffer's copy with one byte value and marks it for upload.
    static void Fill(const std::shared_ptr<CManagedVertexBuffer>& p, BYTE value)
    {
        // This touches the system-memory copy and makes no device call; the bytes reach the device
        // buffer at a later Update or GetBuffer.
        memset(p->GetData(true), value, p->GetSize());
    }

    std::vector<LockCall> Locks(const char* pszName = "VertexBuffer::Lock")
    {
        std::vector<LockCall> locks;
        // Arguments 1 to 3 of a recorded lock are offset, size and flags, in that order.
        for (const auto& c : m_Device.CallsOf(pszName))
            locks.push_back({static_cast<UINT>(c.args[1]), static_cast<UINT>(c.args[2]), static_cast<DWORD>(c.args[3])});
        return locks;
    }

    // Bytes of a stand-alone device buffer; clears the call log.
    std::vector<BYTE> Contents(IDirect3DVertexBuffer9* pBuffer)
    {
        // Takes the whole capacity, not just the used bytes, so an index into the result is a byte
        // offset in the device buffer.
        D3DVERTEXBUFFER_DESC desc;
        pBuffer->GetDesc(&desc);
        void* p = nullptr;
        pBuffer->Lock(0, desc.Size, &p, D3DLOCK_READONLY);
        std::vector<BYTE> bytes(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + desc.Size);
        pBuffer->Unlock();
        // The read above is itself recorded as a lock. Without clearing, the next Locks() would
        // return it beside the pool's own.
        m_Device.ClearCalls();
        return bytes;
    }

    CRecordingDevice m_Device;
    CDeviceStateManager* m_pManager = nullptr;
};

// The expected capacity is (used / 140000 + 1) * 140000 in whole numbers: 139999 gives one step,
// while an exact fit of 140000 already gives two, so some room is left over in each case.
TEST_F(BufferPoolTest, DeviceBuffersGrowInWholeStepsAboveTheUsedBytes)
{
    struct Case
    {
        UINT used, capacity;
    };
    // 5000 vertices of 28 bytes make one step of 140000 bytes.
    for (const Case& c : {Case{140000, 280000}, Case{140001, 280000}, Case{139999, 140000}, Case{28, 140000}})
    {
        m_Device.ClearCalls();
        auto p = Vertices(c.used);
        p->GetData(true);
        ASSERT_NE(p->GetBuffer(), nullptr);
        auto creates = m_Device.CallsOf("CreateVertexBuffer");
        ASSERT_EQ(creates.size(), 1u) << c.used;
        EXPECT_EQ(creates[0].args[0], c.capacity) << c.used;
        // The handle p is still alive here and is released at the end of the loop body, so a
        // handle must survive its manager being destroyed first.
        CVertexBufferManager::DestroyInstance();
    }
}

// The shared ranges follow each other in order of request: 0, then 280, then 280 + 560 = 840. The
// own buffer and the other format are requested in between and must not push the last range
// further.
TEST_F(BufferPoolTest, RequestsShareAPooledBufferUnlessTheyAskForTheirOwn)
{
    auto a = Vertices(280);
    auto b = Vertices(560);
    auto own = Vertices(56, D3DUSAGE_WRITEONLY, true);
    auto other = CVertexBufferManager::GetInstance()->CreateBuffer(48, D3DFVF_XYZ | D3DFVF_NORMAL, D3DUSAGE_WRITEONLY,
                                                                   D3DPOOL_DEFAULT, false, "Other format");
    auto later = Vertices(28);
    EXPECT_EQ(a->GetOffset(), 0u);
    EXPECT_EQ(b->GetOffset(), 280u);
    EXPECT_EQ(later->GetOffset(), 840u);
    EXPECT_EQ(a->GetBuffer(), b->GetBuffer());
    EXPECT_EQ(own->GetOffset(), 0u);
    EXPECT_NE(own->GetBuffer(), a->GetBuffer());
    EXPECT_EQ(other->GetOffset(), 0u);
    EXPECT_EQ(CVertexBufferManager::GetInstance()->GetPooledBufferCount(), 3u);
    // One step each: the shared pool, the own one, and the 24-byte format's.
    EXPECT_EQ(m_pManager->GetVertexBufferBytes(), 2 * 140000 + 5000 * 24);
}

TEST_F(BufferPoolTest, WithoutStreamOffsetsEveryRangeStartsItsOwnBuffer)
{
    // The cache takes a device's capabilities when it gets the device.
    m_Device.m_Caps.DevCaps2 = 0;
    m_pManager->Init(&m_Device);
    auto a = Vertices(280);
    auto b = Vertices(280);
    // The request left bOwn at false; the missing stream offset support alone turned it into an
    // own buffer, because a range at a non-zero offset could not be bound.
    EXPECT_TRUE(b->IsOwnBuffer());
    EXPECT_EQ(b->GetOffset(), 0u);
    EXPECT_NE(a->GetBuffer(), b->GetBuffer());
}

TEST_F(BufferPoolTest, NewBuffersDoNotAskTheDeviceForItsCapabilities)
{
    // A mesh makes two or three buffers and the query is slow under Wine
    // (0.15 ms): the pools read what the cache took with its device.
    m_Device.ClearCalls();
    // The returned handles are dropped at once; what counts is that ten creations leave no
    // capability query in the log.
    for (int i = 0; i < 10; ++i)
        Vertices(28);
    EXPECT_TRUE(m_Device.CallsOf("GetDeviceCaps").empty());
    // Shows that the cache really holds the device's value, so the absent query is not explained
    // by an empty cache.
    EXPECT_EQ(m_pManager->GetCaps()->DevCaps2, m_Device.m_Caps.DevCaps2);
}

// The limit counts indices, not bytes, and may be reached exactly: 999000 + 1000 = 1000000 still
// joins, 999000 + 1001 does not. A request above the limit on its own is served all the same,
// which gives three pools: big with fits, refused, and huge.
TEST_F(BufferPoolTest, IndexPoolRefusesToJoinPastItsElementLimit)
{
    auto index = [](UINT count) {
        // Sixteen-bit indices take two bytes each, so the count is doubled for the size;
        // GetStartIndex gives the place back in indices.
        return CIndexBufferManager::GetInstance()->CreateBuffer(count * 2, D3DFMT_INDEX16, D3DUSAGE_WRITEONLY,
                                                                D3DPOOL_DEFAULT, false, "Indices");
    };
    auto big = index(999000);
    auto fits = index(1000);
    auto refused = index(1001);
    auto huge = index(1000001); // larger than the limit alone: a pool of its own
    EXPECT_EQ(fits->GetStartIndex(), 999000u);
    EXPECT_EQ(fits->GetBuffer(), big->GetBuffer());
    EXPECT_EQ(refused->GetStartIndex(), 0u);
    EXPECT_NE(refused->GetBuffer(), big->GetBuffer());
    EXPECT_NE(huge->GetBuffer(), nullptr);
    EXPECT_EQ(CIndexBufferManager::GetInstance()->GetPooledBufferCount(), 3u);
}

TEST_F(BufferPoolTest, StaticBuffersUploadOnlyTheChangedStretch)
{
    auto a = Vertices(280), b = Vertices(560), c = Vertices(84);
    Fill(a, 1), Fill(b, 2), Fill(c, 3);
    // Asking for the buffer uploads all three ranges, at bytes 0 to 279, 280 to 839 and 840 to
    // 923. Everything after the cleared log is therefore a partial upload.
    IDirect3DVertexBuffer9* pBuffer = a->GetBuffer();
    m_Device.ClearCalls();

    Fill(b, 4);
    EXPECT_EQ(a->GetOffset(), 0u); // A is up to date: no upload
    EXPECT_TRUE(Locks().empty());
    b->Update();
    auto locks = Locks();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].offset, 280u);
    EXPECT_EQ(locks[0].size, 560u);
    // No discard flag: the device would be free to drop the old contents, and with them the bytes
    // of A and C, which this lock does not write.
    EXPECT_EQ(locks[0].flags, 0u);
    EXPECT_EQ(c->GetOffset(), 840u);
    std::vector<BYTE> bytes = Contents(pBuffer);
    EXPECT_EQ(bytes[279], 1);
    EXPECT_EQ(bytes[280], 4);
    EXPECT_EQ(bytes[839], 4);
    EXPECT_EQ(bytes[840], 3);

    // A and C stale: the stretch between them is written again whole.
    Fill(a, 5), Fill(c, 6);
    // The lock runs from the start of the first stale range to the end of the last, 840 + 84 =
    // 924. B lies between them and is rewritten from its copy although it did not change.
    c->Update();
    locks = Locks();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].offset, 0u);
    EXPECT_EQ(locks[0].size, 924u);
    EXPECT_TRUE(a->IsUpToDate());
}

// Discarding loses the old contents of the whole buffer, so the ranges that did not change must be
// written too: 280 + 560 + 84 = 924 bytes, although only B is stale.
TEST_F(BufferPoolTest, DynamicBuffersAreRewrittenWholeWithDiscard)
{
    auto a = Vertices(280, kDynamic), b = Vertices(560, kDynamic), c = Vertices(84, kDynamic);
    // Gets creation and the first upload out of the way, so that the lock checked below belongs to
    // the rewrite alone.
    b->Update();
    m_Device.ClearCalls();
    Fill(b, 7);
    b->Update();
    auto locks = Locks();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].offset, 0u);
    EXPECT_EQ(locks[0].size, 924u);
    EXPECT_EQ(locks[0].flags, static_cast<DWORD>(D3DLOCK_DISCARD));
}

TEST_F(BufferPoolTest, ReleasedRangesAreCompactedAway)
{
    auto a = Vertices(280), b = Vertices(560), c = Vertices(84);
    Fill(a, 1), Fill(b, 2), Fill(c, 3);
    IDirect3DVertexBuffer9* pBuffer = c->GetBuffer();
    b.reset();
    m_Device.ClearCalls();
    // Marking A stale is what gives Update work to do; on an up-to-date range it returns without
    // an upload, and the gap left by B would stay.
    Fill(a, 8);
    a->Update();
    auto locks = Locks();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].offset, 0u);
    EXPECT_EQ(locks[0].size, 924u); // the released bytes still counted until now
    // C moved down from 840 to 280, into the place B gave up. Offsets can thus change over a
    // handle's life and must be asked for again at each use, not kept.
    EXPECT_EQ(c->GetOffset(), 280u);
    std::vector<BYTE> bytes = Contents(pBuffer);
    EXPECT_EQ(bytes[0], 8);
    EXPECT_EQ(bytes[280], 3);
    EXPECT_EQ(bytes[363], 3);
    // The used bytes dropped by B's size: a new range lands right behind C.
    auto d = Vertices(28);
    EXPECT_EQ(d->GetOffset(), 364u);
}

// The system-memory copies outlive the device buffers, so a rebuild needs no help from the owners
// of the ranges. Nothing is created at the loss itself; the first request afterwards does it.
TEST_F(BufferPoolTest, DeviceLossRebuildsLazilyWithTheSameOffsets)
{
    auto a = Vertices(280), b = Vertices(560);
    Fill(a, 1), Fill(b, 2);
    b->Update();
    EXPECT_EQ(m_pManager->GetVertexBufferBytes(), 140000);
    m_pManager->NotifyLostDevice();
    EXPECT_EQ(m_pManager->GetVertexBufferBytes(), 0);
    EXPECT_EQ(m_Device.m_nLiveBuffers, 0);
    EXPECT_FALSE(a->IsUpToDate());
    CVertexBufferManager::GetInstance()->OnLostDevice(); // twice: nothing more to give up

    m_Device.ClearCalls();
    IDirect3DVertexBuffer9* pBuffer = b->GetBuffer();
    ASSERT_NE(pBuffer, nullptr);
    EXPECT_EQ(m_Device.CountCalls("CreateVertexBuffer"), 1u);
    // Only B's buffer was asked for, but the rebuild uploads the whole pool, A included.
    EXPECT_TRUE(a->IsUpToDate());
    EXPECT_EQ(b->GetOffset(), 280u);
    EXPECT_EQ(Contents(pBuffer)[280], 2);
    EXPECT_EQ(m_pManager->GetVertexBufferBytes(), 140000);
}

TEST_F(BufferPoolTest, FailedCreationLeavesNoBufferAndIsRetried)
{
    auto a = Vertices(280);
    Fill(a, 9);
    // The scripted error hits one call only: the second GetBuffer below succeeds without the
    // script being taken back.
    m_Device.Script("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    LogCapture log;
    EXPECT_EQ(a->GetBuffer(), nullptr);
    // The search is for the whole message, template arguments and line end included, so any change
    // to its wording fails here; other log text around it does not matter.
    EXPECT_NE(log.Text().find("FAILED to create buffer: CBufferManager<struct IDirect3DVertexBuffer9 *,unsigned "
                              "long,4294967295,5000>::TBufferInfo::UpdateManagedBuffers (D3DERR_OUTOFVIDEOMEMORY)\n"),
              std::string::npos);
    EXPECT_EQ(m_pManager->GetVertexBufferBytes(), 0);
    IDirect3DVertexBuffer9* pBuffer = a->GetBuffer();
    ASSERT_NE(pBuffer, nullptr);
    // The 9 was written before the failed attempt. It arrives now because the failure left the
    // range marked for upload.
    EXPECT_EQ(Contents(pBuffer)[0], 9);
}

// If a failed lock marked the range as uploaded, the second Update would do nothing and the 3
// would not reach the device.
TEST_F(BufferPoolTest, FailedLockKeepsRangesStaleForTheNextTry)
{
    auto a = Vertices(280), b = Vertices(280);
    b->Update();
    Fill(a, 3);
    m_Device.Script("VertexBuffer::Lock", D3DERR_INVALIDCALL);
    a->Update();
    EXPECT_FALSE(a->IsUpToDate());
    a->Update();
    EXPECT_TRUE(a->IsUpToDate());
    EXPECT_EQ(Contents(a->GetBuffer())[0], 3);
}

TEST_F(BufferPoolTest, EmptyAndUnchangedRangesDoNothing)
{
    auto empty = Vertices(0);
    EXPECT_EQ(empty->GetData(false), nullptr);
    auto a = Vertices(280), b = Vertices(280);
    a->Update();
    EXPECT_EQ(empty->GetOffset(), 0u);
    Fill(b, 1);
    m_Device.ClearCalls();
    a->GetData(false);
    // The shared buffer is written only when the range that asks is itself stale. A's data is
    // already in place, so B's pending bytes wait until B is used.
    a->Update(); // up to date, although B is stale
    EXPECT_TRUE(m_Device.Calls().empty());
    EXPECT_FALSE(b->IsUpToDate());
}

TEST(BufferPoolDraw, PooledBuffersDrawWhatWasWrittenAlsoAfterAReset)
{
    TestHarness::CTestDevice real;
    ASSERT_TRUE(real.Create(64, 64));
    IDirect3DDevice9* pDevice = real.Device();
    CDeviceStateManager* pManager = GraphicsTest::FreshStateManager(pDevice);

    // The layout must match fvf field by field: 16 bytes of position with rhw and 4 of colour, 20
    // in all, which is also the stride given to SetStreamSource.
    struct Vertex
    {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    // Two quads in one pooled vertex buffer: red on the left half, green on the
    // right; their indices in one pooled index buffer.
    auto quad = [&](float x0, float x1, D3DCOLOR color) {
        auto p = CVertexBufferManager::GetInstance()->CreateBuffer(4 * sizeof(Vertex), fvf, D3DUSAGE_WRITEONLY,
                                                                   D3DPOOL_DEFAULT, false, "Quad");
        Vertex* v = reinterpret_cast<Vertex*>(p->GetData(true));
        // Direct3D 9 puts pixel centres at whole coordinates, so edges are moved by half a pixel
        // to fall between them. The left quad then covers columns 0 to 31 and the right one 32 to
        // 63, with no shared column.
        v[0] = {x0 - 0.5f, -0.5f, 0.5f, 1.0f, color};
        v[1] = {x1 - 0.5f, -0.5f, 0.5f, 1.0f, color};
        v[2] = {x0 - 0.5f, 63.5f, 0.5f, 1.0f, color};
        v[3] = {x1 - 0.5f, 63.5f, 0.5f, 1.0f, color};
        return p;
    };
    auto left = quad(0, 32, 0xFFFF0000);
    auto right = quad(32, 64, 0xFF00FF00);
    // These six indices are not filled or drawn. They take the front of the pooled buffer, so that
    // the ones really used start at index 6 and a draw that ignored the start index would show.
    auto indices = CIndexBufferManager::GetInstance()->CreateBuffer(12, D3DFMT_INDEX16, D3DUSAGE_WRITEONLY,
                                                                    D3DPOOL_DEFAULT, false, "Quad");
    auto other = CIndexBufferManager::GetInstance()->CreateBuffer(12, D3DFMT_INDEX16, D3DUSAGE_WRITEONLY,
                                                                  D3DPOOL_DEFAULT, false, "Quad");
    const WORD quadIndices[6] = {0, 1, 2, 1, 3, 2};
    memcpy(other->GetData(true), quadIndices, sizeof(quadIndices));

    auto draw = [&] {
        // Blue is neither quad's colour, so a pixel that was not drawn fails both checks.
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        pDevice->BeginScene();
        pManager->SetRenderState(D3DRS_LIGHTING, FALSE);
        pManager->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        pDevice->SetFVF(fvf);
        for (auto* p : {&left, &right})
        {
            // The byte offset chooses the quad. Both draws can therefore use the same indices 0 to
            // 3 with a base vertex of 0.
            pDevice->SetStreamSource(0, (*p)->GetBuffer(), (*p)->GetOffset(), sizeof(Vertex));
            pDevice->SetIndices(other->GetBuffer());
            pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, other->GetStartIndex(), 2);
        }
        pDevice->EndScene();
        return real.ReadBackBuffer();
    };
    EXPECT_EQ(left->GetBuffer(), right->GetBuffer());
    EXPECT_EQ(other->GetStartIndex(), 6u);
    std::vector<D3DCOLOR> pixels = draw();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    // Pixels are stored row by row, so this is column 10 of row 10, inside the left quad; 50 * 64
    // + 50 lies inside the right one. The mask leaves out alpha.
    EXPECT_EQ(pixels[10 * 64 + 10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[50 * 64 + 50] & 0xFFFFFF, 0x00FF00u);

    // The pools give up their default-pool buffers, so the reset succeeds, and
    // the next draw rebuilds them with the same contents.
    D3DPRESENT_PARAMETERS pp = real.PresentParameters();
    // Direct3D 9 refuses a reset while default-pool resources are alive, so success here means the
    // pools let go of theirs although the handles are still held.
    ASSERT_TRUE(pManager->Reset(&pp));
    pixels = draw();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(pixels[10 * 64 + 10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[50 * 64 + 50] & 0xFFFFFF, 0x00FF00u);

    // Handles go first, then the pools, then the state manager, all while the device in real is
    // still alive.
    left.reset(), right.reset(), indices.reset(), other.reset();
    CVertexBufferManager::DestroyInstance();
    CIndexBufferManager::DestroyInstance();
    CDeviceStateManager::SetInstance(nullptr);
}
} // namespace
