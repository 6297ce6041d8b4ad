/*
 * Lays a flat grid of textured vertices between two corners once, then rewrites nothing but its
 * texture coordinates on each update. The constructor checks its input, turns the mesh heights
 * into weights, makes both buffers and fills them. The vertex count is set after the last check,
 * so an early return leaves it at zero and Update and Draw do nothing. Weights and rest positions
 * are indexed column first, while the vertex buffer runs row by row, as j * width + i.
 */
#include "AirRefraction.h"

#include "Engine/Camera.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/Mesh.h"
#include "Engine/Noise.h"
#include "Engine/SceneObject.h"

#include <algorithm>

namespace
{
const char* const kTag = "AirRefraction";
// 16-bit indices address this many vertices.
const unsigned kMaxVertices = 65536;

D3DXVECTOR3 WorldPosition(const Object* pObject)
{
    // Direct3D matrices work on row vectors, so the translation is in the fourth row.
    const D3DXMATRIX& m = pObject->GetWorldMatrix();
    return D3DXVECTOR3(m._41, m._42, m._43);
}
} // namespace

void AirRefraction::OnShapeLoading(bool bBefore)
{
    // The call after the load switches reordering on whatever its state was before, so the two
    // calls belong together as a pair.
    SetMeshOptimizationEnabled(!bBefore);
}

AirRefraction::AirRefraction(CDeviceStateManager* pCache, unsigned width, unsigned height, Object* pFirstCorner,
                             Object* pSecondCorner, const Mesh* pShapingMesh)
    : m_pCache(pCache)
{
    // The product is taken in 64 bits so that huge sizes cannot wrap round and pass. A grid of 256
    // x 256 gives exactly 65536 vertices and is still accepted, its last index being 65535.
    if (width < 2 || height < 2 || static_cast<unsigned long long>(width) * height > kMaxVertices)
    {
        LogPrintf(&g_Log, "ERROR: air refraction grid %u x %u cannot be drawn. Disabling air refraction.\n", width,
                  height);
        return;
    }
    if (!pCache || !pFirstCorner || !pSecondCorner)
    {
        LogPrintf(&g_Log, "ERROR: air refraction has no corners. Disabling air refraction.\n");
        return;
    }
    // With both sides at least 2 and the product at most 65536, neither side exceeds 32768, so the
    // casts lose nothing.
    m_Width = static_cast<WORD>(width);
    m_Height = static_cast<WORD>(height);
    m_Weights.assign(width, std::vector<float>(height, 0.0f));
    m_Positions.assign(width, std::vector<D3DXVECTOR3>(height, D3DXVECTOR3(0, 0, 0)));
    // Needs the sizes and the zeroed weight table set above.
    BuildWeights(pShapingMesh);

    const D3DXVECTOR3 p1 = WorldPosition(pFirstCorner);
    const D3DXVECTOR3 p2 = WorldPosition(pSecondCorner);
    // N vertices have N - 1 gaps: 5 columns from x = 0 to x = 8 are 2 apart. The steps carry a
    // sign, so the second corner may lie on either side of the first.
    m_fStepX = (p2.x - p1.x) / static_cast<float>(width - 1);
    m_fStepZ = (p2.z - p1.z) / static_cast<float>(height - 1);
    m_fGridY = p1.y;

    const int vertexCount = static_cast<int>(width * height);
    // Two triangles for each cell: 3 x 3 vertices make 4 cells and 24 indices.
    const int indexCount = 6 * static_cast<int>((width - 1) * (height - 1));
    m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateBuffer(
        static_cast<UINT>(vertexCount) * sizeof(AirRefractionVertex), VertexFormat,
        D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false, kTag);
    m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateBuffer(
        static_cast<UINT>(indexCount) * sizeof(WORD), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false, kTag);
    // FillBuffers writes through these data pointers without a check of its own, so missing data
    // has to be caught here.
    if (!m_pVertexBuffer || !m_pVertexBuffer->GetData(false) || !m_pIndexBuffer || !m_pIndexBuffer->GetData(false))
    {
        LogPrintf(&g_Log, "ERROR: air refraction buffers cannot be made. Disabling air refraction.\n");
        m_pVertexBuffer.reset();
        m_pIndexBuffer.reset();
        return;
    }
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    FillBuffers(p1);
}

AirRefraction::~AirRefraction()
{
    m_pVertexBuffer.reset();
    m_pIndexBuffer.reset();
}

void AirRefraction::BuildWeights(const Mesh* pShapingMesh)
{
    const unsigned w = m_Width;
    const unsigned h = m_Height;
    const unsigned meshVertices = pShapingMesh ? pShapingMesh->GetVertexCount() : 0;
    // A missing mesh counts as one with no vertices and leaves all weights at 0. Vertices beyond
    // the grid's size are ignored, as no grid point maps to them.
    if (meshVertices < w * h)
        LogPrintf(&g_Log, "WARNING: air refraction shape has %u vertices for a grid of %u; the rest stays still\n",
                  meshVertices, w * h);
    if (meshVertices == 0)
        return;
    std::vector<AirRefractionVertex> shape(meshVertices);
    pShapingMesh->CopyVertices(shape.data(), static_cast<UINT>(shape.size() * sizeof(AirRefractionVertex)),
                               VertexFormat);

    // The mesh's rows run the other way from the grid's. Points the mesh has
    // no vertex for keep weight 0 (they never move).
    float smallest = 1e10f;
    float largest = -1e10f;
    std::vector<std::vector<bool>> shaped(w, std::vector<bool>(h, false));
    for (unsigned j = 0; j < h; ++j)
        for (unsigned i = 0; i < w; ++i)
        {
            // For a grid 4 wide and 3 high, row 0 reads vertices 8 to 11 and row 2 reads 0 to 3. A
            // mesh that is too short therefore leaves gaps in the rows nearest the first corner:
            // with 10 vertices, columns 2 and 3 of row 0 get none.
            const unsigned k = (h - j - 1) * w + i;
            if (k >= meshVertices)
                continue;
            const float y = shape[k].y;
            m_Weights[i][j] = y;
            // Marked separately because 0 is also a possible height, so the value alone cannot
            // tell a shaped point from a gap.
            shaped[i][j] = true;
            smallest = std::min(smallest, y);
            largest = std::max(largest, y);
        }
    // Vertex 0 falls inside the grid whenever the mesh has one, so both extremes hold real heights
    // by now. Heights from 2 to 6 turn 6 into 0, 4 into -0.5 and 2 into -1.
    const float range = largest - smallest;
    for (unsigned i = 0; i < w; ++i)
        for (unsigned j = 0; j < h; ++j)
            // A flat shape has no lower points: nothing wavers.
            m_Weights[i][j] = shaped[i][j] && range > 0.0f ? (m_Weights[i][j] - largest) / range : 0.0f;
}

void AirRefraction::FillBuffers(const D3DXVECTOR3& firstCorner)
{
    const unsigned w = m_Width;
    const unsigned h = m_Height;
    auto* pVertices = reinterpret_cast<AirRefractionVertex*>(m_pVertexBuffer->GetData(true));
    for (unsigned j = 0; j < h; ++j)
        for (unsigned i = 0; i < w; ++i)
        {
            const D3DXVECTOR3 position(firstCorner.x + static_cast<float>(i) * m_fStepX, m_fGridY,
                                       firstCorner.z + static_cast<float>(j) * m_fStepZ);
            // Update samples the noise at these rest positions instead of reading them back from
            // the vertex buffer.
            m_Positions[i][j] = position;
            // Divided by the counts, not the counts less one, so the far
            // edges stop one texel-step short of the image's edge.
            pVertices[j * w + i] = {position.x, position.y, position.z, static_cast<float>(i) / w,
                                    static_cast<float>(j) / h};
        }
    auto* pIndices = reinterpret_cast<WORD*>(m_pIndexBuffer->GetData(true));
    for (unsigned r = 0; r + 1 < h; ++r)
        for (unsigned c = 0; c + 1 < w; ++c)
        {
            const WORD l = static_cast<WORD>(r * w + c);
            const WORD right = static_cast<WORD>(l + 1);
            const WORD below = static_cast<WORD>(l + w);
            const WORD diagonal = static_cast<WORD>(l + w + 1);
            // Each cell has its own six slots, with w - 1 cells to a row. At w = 4, the cell in
            // row 1, column 2 has corners 6, 7, 10 and 11 and starts at slot 30.
            WORD* p = pIndices + 6 * (r * (w - 1) + c);
            // Both triangles turn the same way round and share the edge from right to below, so
            // culling treats them alike.
            p[0] = l;
            p[1] = right;
            p[2] = below;
            p[3] = right;
            p[4] = diagonal;
            p[5] = below;
        }
}

void AirRefraction::Update(float delta, float scale, float frequency, float amplitude, float /*reserved*/,
                           float moveSpeed)
{
    if (!IsValid())
        return;
    m_fTime += delta;
    const unsigned w = m_Width;
    const unsigned h = m_Height;
    const float travel = m_fTime * moveSpeed;
    const float change = m_fTime * frequency;
    auto* pVertices = reinterpret_cast<AirRefractionVertex*>(m_pVertexBuffer->GetData(true));
    for (unsigned j = 0; j < h; ++j)
        for (unsigned i = 0; i < w; ++i)
        {
            // Only u and v are written below; the vertex itself stays where FillBuffers put it.
            const D3DXVECTOR3& p = m_Positions[i][j];
            const float strength = m_Weights[i][j] * amplitude;
            AirRefractionVertex& v = pVertices[j * w + i];
            // The offset is added to the fresh base coordinate i / w, so it never builds up from
            // one update to the next. With weight -0.5, amplitude 0.04 and noise 0.5 it is -0.01.
            // Swapping the first two noise arguments for v gives the two directions different
            // offsets at most points.
            v.u = PerlinNoise(scale * p.z - travel, scale * p.x, change) * strength + static_cast<float>(i) / w;
            v.v = PerlinNoise(scale * p.x, scale * p.z - travel, change) * strength + static_cast<float>(j) / h;
        }
}

void AirRefraction::Draw(IDirect3DTexture9* pAirTexture)
{
    if (!IsValid())
        return;
    IDirect3DDevice9* pDevice = m_pCache->GetDevice();
    IDirect3DVertexBuffer9* pVertexBuffer = m_pVertexBuffer->GetBuffer();
    IDirect3DIndexBuffer9* pIndexBuffer = m_pIndexBuffer->GetBuffer();
    if (!pDevice || !pVertexBuffer || !pIndexBuffer)
        return;
    // Pushed after the last early return, so each push meets its pop and the states changed here
    // do not leak into later drawing.
    m_pCache->PushStates();
    m_pCache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    m_pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_pCache->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_pCache->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Without a camera, the view and projection already set on the device stay in force.
    if (m_pCamera)
        m_pCamera->Apply(pDevice);
    m_pCache->SetTexture(0, pAirTexture);
    m_pCache->SetTexture(1, nullptr);
    m_pCache->SetTexture(2, nullptr);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The grid positions are already in world space.
    m_pCache->SetTransform(D3DTS_WORLD, &identity);
    m_pCache->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    m_pCache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pCache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pCache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_pCache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_pCache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // The byte offset here and the start index in the draw call place the grid inside its buffers,
    // so neither has to begin at zero.
    m_pCache->SetStreamSource(0, pVertexBuffer, m_pVertexBuffer->GetOffset(), sizeof(AirRefractionVertex));
    m_pCache->SetIndices(pIndexBuffer);
    m_pCache->SetFVF(VertexFormat);
    // With no vertex shader, the fixed pipeline uses the transforms and texture stages set above.
    m_pCache->SetVertexShader(nullptr);
    m_pCache->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(m_VertexCount),
                                  m_pIndexBuffer->GetStartIndex(), static_cast<UINT>(m_IndexCount / 3));
    m_pCache->PopStates();
}

const AirRefractionVertex* AirRefraction::GetVertices() const
{
    // Null when the grid was refused, since no buffer is kept then.
    return m_pVertexBuffer ? reinterpret_cast<const AirRefractionVertex*>(m_pVertexBuffer->GetData(false)) : nullptr;
}

const WORD* AirRefraction::GetIndices() const
{
    return m_pIndexBuffer ? reinterpret_cast<const WORD*>(m_pIndexBuffer->GetData(false)) : nullptr;
}
