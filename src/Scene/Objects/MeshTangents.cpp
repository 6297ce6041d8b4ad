/*
 * Builds the tangent stream for a mesh and keeps an optional disk cache of the result. Vertices
 * are mended, which may split them, so the vertex, index and blend data are all rebuilt in the new
 * order, with m_NewToOld tying each new vertex to its source. BuildTangentSpace tries the cache
 * first; a hit supplies the order, the indices and the stream, and ComputeTangentSpace then just
 * rebuilds the buffers to match. A failure there sets m_bTangentFailed, which ends further
 * attempts.
 */
#include "Engine/Mesh.h"

#include "Engine/GeomObject.h"
#include "Engine/GeometryTests.h"
#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/MeshMender.h"
#include "Engine/Storage.h"
#include "Engine/StringUtils.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
bool g_bTangentCacheEnabled = false;
// Tells a folder never set, which falls back to the log folder, from one deliberately set to an
// empty path.
bool g_bTangentCacheFolderSet = false;
std::string g_TangentCacheFolder;
// Normals no longer than this are treated as absent.
const float kSmallValue = 1.1920929e-7f;
const size_t kMaxLoggedName = 200;
// The mended set is drawn with 16-bit indices too.
const size_t kMaxMendedVertices = 65535;

std::string TangentFolder()
{
    // The name is appended directly, so the folder has to end in a separator;
    // SetTangentCacheFolder adds one where it is missing.
    return GetTangentCacheFolder() + "Tangents";
}

// The cache folder as a storage, made on the first cache read and kept until
// the program ends. Cache files are read from it alone: a name from a pack
// reaches no other folder and no file of the program's other storages.
Storage::IStorage* TangentStorage()
{
    static Storage::CDiskStorage s_Storage;
    // The root is set again on each call, so a folder changed later takes effect at the next read.
    s_Storage.SetRoot(TangentFolder().c_str());
    return &s_Storage;
}

// The index part of a cache: N entries of new-to-old, M indices. Checked
// against the mesh it is meant for: no entry may name a vertex the mesh does
// not have, and the triangles must be the mesh's own count.
bool ParseMendData(const std::vector<BYTE>& bytes, UINT nVertices, UINT nIndices, std::vector<uint32_t>* pNewToOld,
                   std::vector<uint32_t>* pIndices)
{
    // Four mended vertices and six indices take 4 + 16 + 4 + 24 = 48 bytes; a file one byte
    // shorter or longer is refused.
    size_t at = 0;
    auto readCount = [&](uint32_t* pCount) {
        if (bytes.size() - at < 4)
            return false;
        std::memcpy(pCount, bytes.data() + at, 4);
        at += 4;
        return true;
    };
    auto readList = [&](uint32_t count, std::vector<uint32_t>* pList) {
        // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
        // overflowing, and the test precedes the resize so such a count allocates nothing.
        if ((bytes.size() - at) / 4 < count)
            return false;
        pList->resize(count);
        std::memcpy(pList->data(), bytes.data() + at, 4 * static_cast<size_t>(count));
        at += 4 * static_cast<size_t>(count);
        return true;
    };
    uint32_t n = 0, m = 0;
    std::vector<uint32_t> newToOld, indices;
    if (!readCount(&n) || n > kMaxMendedVertices || !readList(n, &newToOld) || !readCount(&m) || m != nIndices ||
        !readList(m, &indices) || at != bytes.size())
        return false;
    for (uint32_t v : newToOld)
        if (v >= nVertices)
            return false;
    // Indices refer to mended vertices, hence the limit n rather than nVertices.
    for (uint32_t i : indices)
        if (i >= n)
            return false;
    // The outputs are touched only after every check has passed, so callers can pass members and
    // keep their contents on failure.
    pNewToOld->swap(newToOld);
    pIndices->swap(indices);
    return true;
}

// A missing file and an unreadable one differ: the first clears *pbFound, the second sets it and
// returns no bytes, which the callers' size checks then judge.
std::vector<BYTE> ReadWholeFile(Storage::IStorage* pStorage, const std::string& name, bool* pbFound)
{
    std::vector<BYTE> bytes;
    Storage::IStorageFile* pFile = pStorage->OpenFile(name.c_str());
    *pbFound = pFile != nullptr;
    if (!pFile)
        return bytes;
    bytes.resize(pFile->GetSize());
    // Read gives non-zero when every byte came, not a count.
    if (!bytes.empty() && !pFile->Read(bytes.data(), static_cast<unsigned>(bytes.size())))
        bytes.clear();
    pStorage->CloseFile(pFile);
    return bytes;
}

bool WriteFile(const std::string& path, const void* pData, size_t nBytes)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(pData, 1, nBytes, pFile) == nBytes;
    // fclose comes first in the expression so that the file is closed even after a short write. It
    // also flushes, so its failure means the data may not have reached the disk.
    return std::fclose(pFile) == 0 && bWritten;
}
} // namespace

void SetTangentCacheEnabled(bool bEnabled)
{
    g_bTangentCacheEnabled = bEnabled;
}

// "data" is stored as "data\", while "data/" and an empty path stay as they are.
void SetTangentCacheFolder(const std::string& folder)
{
    g_TangentCacheFolder = folder;
    if (!g_TangentCacheFolder.empty() && g_TangentCacheFolder.back() != '\\' && g_TangentCacheFolder.back() != '/')
        g_TangentCacheFolder += '\\';
    g_bTangentCacheFolderSet = true;
}

std::string GetTangentCacheFolder()
{
    return g_bTangentCacheFolderSet ? g_TangentCacheFolder : GetLogFolder();
}

// Gives the index itself before any mending or past the end of the list. With m_NewToOld {0, 1, 2,
// 1}, vertex 3 is a split copy and leads back to 1.
UINT Mesh::GetOriginalVertexIndex(UINT i) const
{
    return m_NewToOld.empty() || i >= m_NewToOld.size() ? i : m_NewToOld[i];
}

void Mesh::BuildTangentSpace()
{
    // The load is tried only when the cache is enabled, and any failure in it falls through to a
    // full computation.
    const bool bLoaded = g_bTangentCacheEnabled && LoadTangentCache(m_bSmoothNormals);
    ComputeTangentSpace(m_bSmoothNormals, bLoaded);
}

// Builds tangents ahead of the first draw. Either stream being present means there is nothing to
// do, and the material is updated first because its passes are what is asked about.
void Mesh::PrepareTangentSpace()
{
    if (m_pTangentStream || m_pSmoothedTangentStream || !m_pMaterial)
        return;
    if (m_pMaterial->IsDirty())
        m_pMaterial->UpdateEffect();
    if (m_pMaterial->HasFlaggedPass())
        BuildTangentSpace();
}

void Mesh::ComputeTangentSpace(bool bSmooth, bool bLoaded)
{
    // The failure is remembered, so a mesh that cannot have tangents does not repeat this work on
    // every draw.
    if (m_bTangentFailed)
        return;
    // A position is three floats, so a stride below 12 bytes cannot hold one.
    if (m_bRefused || !m_pVertexBuffer || m_nStride < 12)
    {
        m_bTangentFailed = true;
        return;
    }
    if (bSmooth && !m_bSmoothedBuilt)
        BuildSmoothedVertices();

    const std::vector<uint32_t> previousNewToOld = m_NewToOld;
    const std::vector<uint32_t> previousIndices32 = m_Indices32;
    // A loaded order already fixes the vertex count, split copies included; otherwise the count
    // starts at the mesh's own and can grow in Mend.
    std::vector<MeshMender::Vertex> vertices(bLoaded ? m_NewToOld.size() : m_nVertexCount, MeshMender::Vertex{});
    // Widened to 32 bits so that splitting can pass the 16-bit range and be caught by the size
    // check below instead of wrapping.
    if (!bLoaded)
        m_Indices32.assign(m_pIndices->begin(), m_pIndices->end());

    // Position, normal and the bump map's texture coordinates, where the
    // format puts them.
    const std::vector<BYTE>& source = bSmooth ? m_SmoothedVertices : *m_pVertices;
    VertexLayout layout;
    GetVertexLayout(&layout, m_FVF);
    Map* pBump = m_pMaterial ? m_pMaterial->GetMap(MapId::Bump) : nullptr;
    // Any nonzero coordinate index selects set 1, provided the format has two sets. Index 1 on a
    // format with one set falls back to set 0.
    const UINT set = pBump && pBump->GetTexCoordIndex() != 0 && layout.m_TextureSetCount >= 2 ? 1 : 0;
    const bool bHasCoordinates = layout.m_TextureSetCount > set;
    const UINT coordinateOffset = GetTextureSetOffset(m_FVF, set);
    // Two floats take 8 bytes; a set with a single coordinate leaves m_T at its initial value.
    const bool bTwoCoordinates = GetTextureSetSize(m_FVF, set) >= 8;
    for (size_t j = 0; j < vertices.size(); ++j)
    {
        MeshMender::Vertex& v = vertices[j];
        const UINT original = GetOriginalVertexIndex(static_cast<UINT>(j));
        const BYTE* pVertex = source.data() + static_cast<size_t>(original) * m_nStride;
        std::memcpy(&v.m_Position, pVertex, 12);
        // Stands in when the format has no normal or the stored one is close to zero length, which
        // would give no usable direction.
        v.m_Normal = D3DXVECTOR3(0, 0, 1);
        if (layout.m_bHasNormal)
        {
            D3DXVECTOR3 normal;
            std::memcpy(&normal, pVertex + layout.m_NormalOffset, 12);
            if (D3DXVec3Length(&normal) > kSmallValue)
                v.m_Normal = normal;
        }
        if (bHasCoordinates)
        {
            std::memcpy(&v.m_S, pVertex + coordinateOffset, 4);
            if (bTwoCoordinates)
                std::memcpy(&v.m_T, pVertex + coordinateOffset + 4, 4);
        }
    }

    if (!bLoaded)
    {
        MeshMender mender;
        mender.Mend(vertices, m_Indices32, m_NewToOld);
    }
    // Puts back the order and indices held on entry and drops both tangent streams, since neither
    // may outlive a vertex order it was not built for.
    auto refuse = [&]() {
        m_NewToOld = previousNewToOld;
        m_Indices32 = previousIndices32;
        m_pTangentStream.reset();
        m_pSmoothedTangentStream.reset();
        m_bTangentFailed = true;
    };
    if (vertices.size() > kMaxMendedVertices)
    {
        // Split vertices past what 16-bit indices reach would wrap round to
        // other vertices: the mesh goes on without tangents.
        LogPrintf(&g_Log, "Warning: tangents of object %s[%u] need %u vertices; drawn without them\n",
                  EscapeForLog(OwnerName(), kMaxLoggedName).c_str(), m_nIndex, static_cast<unsigned>(vertices.size()));
        refuse();
        return;
    }

    // Holding the shared pointers keeps the old buffers and vertex copies alive until the new ones
    // are complete. The vertex and index copies are replaced by new vectors below, not edited, so
    // a pointer is enough to bring them back.
    const std::shared_ptr<CManagedVertexBuffer> previousVertexBuffer = m_pVertexBuffer;
    const std::shared_ptr<CManagedIndexBuffer> previousIndexBuffer = m_pIndexBuffer;
    const std::vector<BlendVertex> previousBlend = m_BlendVertices;
    const UINT previousVertexCount = m_nVertexCount;
    const UINT previousFaceCount = m_nFaceCount;
    const std::shared_ptr<std::vector<BYTE>> previousVertices = m_pVertices;
    const std::shared_ptr<std::vector<WORD>> previousIndices = m_pIndices;
    const std::vector<BYTE> previousSmoothed = m_SmoothedVertices;
    // Used once members may have changed: it undoes the buffers, counts and copies, then ends in
    // refuse for the order and the streams.
    auto restore = [&]() {
        m_pVertexBuffer = previousVertexBuffer;
        m_pIndexBuffer = previousIndexBuffer;
        m_BlendVertices = previousBlend;
        m_nVertexCount = previousVertexCount;
        m_nFaceCount = previousFaceCount;
        m_pVertices = previousVertices;
        m_pIndices = previousIndices;
        m_SmoothedVertices = previousSmoothed;
        refuse();
    };

    // The new vertex buffer: the loaded vertices in the mended order.
    const size_t n = vertices.size();
    std::shared_ptr<CManagedVertexBuffer> pVertexBuffer = CreateVertexRange(static_cast<UINT>(n * m_nStride), m_FVF);
    BYTE* pVertexData = pVertexBuffer->GetData(true);
    if (!pVertexData && n)
    {
        restore();
        return;
    }
    std::vector<BlendVertex> blend;
    if (!m_BlendVertices.empty())
        blend.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Split vertices copy the same source: with m_NewToOld {0, 1, 2, 1}, new vertices 1 and 3
        // both take the bytes and blend data of old vertex 1.
        const UINT original = m_NewToOld[i];
        std::memcpy(pVertexData + i * m_nStride, source.data() + static_cast<size_t>(original) * m_nStride, m_nStride);
        if (!blend.empty())
            blend[i] = m_BlendVertices[original];
    }
    m_pVertexBuffer = pVertexBuffer;
    m_BlendVertices.swap(blend);
    if (!m_BlendVertices.empty())
    {
        // The blend stream is read in step with the vertices, so it has to be made again in the
        // new order.
        CreateBoneInfo();
        m_bBoneMatricesBuilt = false;
    }

    std::shared_ptr<CManagedIndexBuffer> pIndexBuffer = CIndexBufferManager::GetInstance()->CreateBuffer(
        static_cast<UINT>(m_Indices32.size() * sizeof(WORD)), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
        false, BufferTag());
    WORD* pIndexData = reinterpret_cast<WORD*>(pIndexBuffer->GetData(true));
    if (!pIndexData && !m_Indices32.empty())
    {
        restore();
        return;
    }
    auto pIndices = std::make_shared<std::vector<WORD>>(m_Indices32.size());
    // With at most 65,535 vertices the highest index is 65,534, so the cast to WORD loses nothing.
    // The same value goes to the device buffer and to the copy in memory.
    for (size_t i = 0; i < m_Indices32.size(); ++i)
        (*pIndices)[i] = pIndexData[i] = static_cast<WORD>(m_Indices32[i]);
    m_pIndexBuffer = pIndexBuffer;
    m_pIndices = pIndices;

    m_nVertexCount = static_cast<UINT>(n);
    m_nFaceCount = static_cast<UINT>(m_Indices32.size() / 3);
    // The copies in memory must follow the new order too, because UploadVertices later writes them
    // straight into the new buffer.
    auto remapped = [&](const std::vector<BYTE>& bytes) {
        std::vector<BYTE> out(n * m_nStride);
        for (size_t i = 0; i < n; ++i)
            std::memcpy(out.data() + i * m_nStride, bytes.data() + static_cast<size_t>(m_NewToOld[i]) * m_nStride,
                        m_nStride);
        return out;
    };
    m_pVertices = std::make_shared<std::vector<BYTE>>(remapped(*previousVertices));
    if (!m_SmoothedVertices.empty())
        m_SmoothedVertices = remapped(previousSmoothed);

    // LoadTangentCache has already filled and stored the stream for this order.
    if (bLoaded)
        return;
    // The stream is stored in its member only after it has been filled, so a failed buffer never
    // reaches Render.
    std::shared_ptr<CManagedVertexBuffer> pStream =
        CreateVertexRange(static_cast<UINT>(n * sizeof(TangentVertex)), TangentVertex::FVF);
    TangentVertex* pTangents = reinterpret_cast<TangentVertex*>(pStream->GetData(true));
    if (!pTangents && n)
    {
        restore();
        return;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const MeshMender::Vertex& v = vertices[i];
        pTangents[i].m_Tangent = D3DXVECTOR4(v.m_Tangent.x, v.m_Tangent.y, v.m_Tangent.z, 1.0f);
        pTangents[i].m_Binormal = D3DXVECTOR4(v.m_Binormal.x, v.m_Binormal.y, v.m_Binormal.z, v.m_W);
    }
    (bSmooth ? m_pSmoothedTangentStream : m_pTangentStream) = pStream;
}

// For an owner whose file name is Box and mesh index 2, this reads Box2.mend and Box2.tbn, or
// Box2.mends and Box2.tbns for smoothed normals. The members change only at the end, so every
// false return leaves the mesh as it was. A missing file is silent; one that does not fit is
// logged.
bool Mesh::LoadTangentCache(bool bSmooth)
{
    Storage::IStorage* pStorage = TangentStorage();
    const std::string base = MakeSafeFileName(OwnerName()) + FormatString("%u", m_nIndex);
    bool bFound = false;
    const std::vector<BYTE> index = ReadWholeFile(pStorage, base + (bSmooth ? ".mends" : ".mend"), &bFound);
    if (!bFound)
        return false;
    std::vector<uint32_t> newToOld, indices;
    if (!ParseMendData(index, m_nVertexCount, GetIndexCount(), &newToOld, &indices))
    {
        LogPrintf(&g_Log, "Warning: tangent cache of object %s[%u] does not fit the mesh; ignored\n",
                  EscapeForLog(OwnerName(), kMaxLoggedName).c_str(), m_nIndex);
        return false;
    }
    const std::vector<BYTE> tangents = ReadWholeFile(pStorage, base + (bSmooth ? ".tbns" : ".tbn"), &bFound);
    if (!bFound)
        return false;
    // There must be exactly one TangentVertex for each mended vertex.
    if (tangents.size() != newToOld.size() * sizeof(TangentVertex))
    {
        LogPrintf(&g_Log, "Warning: tangent cache of object %s[%u] does not fit the mesh; ignored\n",
                  EscapeForLog(OwnerName(), kMaxLoggedName).c_str(), m_nIndex);
        return false;
    }
    std::shared_ptr<CManagedVertexBuffer> pStream =
        CreateVertexRange(static_cast<UINT>(tangents.size()), TangentVertex::FVF);
    BYTE* pData = pStream->GetData(true);
    if (!pData && !tangents.empty())
        return false;
    if (pData)
        std::memcpy(pData, tangents.data(), tangents.size());
    m_NewToOld.swap(newToOld);
    m_Indices32.swap(indices);
    (bSmooth ? m_pSmoothedTangentStream : m_pTangentStream) = pStream;
    return true;
}

// Needs a mended mesh, as without an order and indices there is nothing to describe. The order is
// written even when the matching stream is absent.
void Mesh::SaveTangentCache(bool bSmooth)
{
    if (m_NewToOld.empty() || m_Indices32.empty())
        return;
    const std::string folder = TangentFolder();
    // The result is ignored because the folder usually exists already. Only the last level is
    // created, so the parent folder must be there.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string base = folder + "\\" + MakeSafeFileName(OwnerName()) + FormatString("%u", m_nIndex);
    WriteMendFile(base + (bSmooth ? ".mends" : ".mend"));
    const std::shared_ptr<CManagedVertexBuffer>& stream = bSmooth ? m_pSmoothedTangentStream : m_pTangentStream;
    if (!stream)
        return;
    if (const BYTE* pData = stream->GetData(false))
        WriteFile(base + (bSmooth ? ".tbns" : ".tbn"), pData,
                  std::min<size_t>(stream->GetSize(), static_cast<size_t>(m_nVertexCount) * sizeof(TangentVertex)));
}

// Writes the layout ParseMendData reads: N, N entries, M, M indices, as 32-bit words in the
// machine's byte order. N = 4 and M = 6 make 2 + 4 + 6 = 12 words.
bool Mesh::WriteMendFile(const std::string& path) const
{
    std::vector<uint32_t> words;
    words.reserve(2 + m_NewToOld.size() + m_Indices32.size());
    words.push_back(static_cast<uint32_t>(m_NewToOld.size()));
    words.insert(words.end(), m_NewToOld.begin(), m_NewToOld.end());
    words.push_back(static_cast<uint32_t>(m_Indices32.size()));
    words.insert(words.end(), m_Indices32.begin(), m_Indices32.end());
    return WriteFile(path, words.data(), words.size() * sizeof(uint32_t));
}

// Replaces just the order and the index list; buffers and streams are left alone. A read that
// stops early shows up as a wrong length in ParseMendData, which then leaves both lists unchanged.
bool Mesh::ReadMendFile(const std::string& path)
{
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (!pFile)
        return false;
    std::vector<BYTE> bytes;
    BYTE buffer[4096];
    size_t nRead;
    while ((nRead = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + nRead);
    std::fclose(pFile);
    return ParseMendData(bytes, m_nVertexCount, GetIndexCount(), &m_NewToOld, &m_Indices32);
}
