// Tangent space for bump mapping. Every triangle gets a tangent and a
// binormal from its positions and texture coordinates; around every vertex
// position the triangles that bend no more than a crease angle apart form a
// smoothing group whose vectors are averaged; a vertex that two groups reach
// is split so that each group keeps its own; at the end each vertex's tangent
// and binormal are made orthogonal to its normal.
#pragma once

#include <d3dx9.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class MeshMender
{
public:
    // Sixty bytes, as the tangent stream is filled from them: the fifteenth
    // float is carried along untouched.
    struct Vertex
    {
        D3DXVECTOR3 m_Position;
        D3DXVECTOR3 m_Normal;
        float m_S;
        float m_T;
        D3DXVECTOR3 m_Tangent;
        D3DXVECTOR3 m_Binormal;
        float m_W;
    };

    struct Triangle
    {
        uint32_t m_Indices[3];
        D3DXVECTOR3 m_Normal;
        D3DXVECTOR3 m_Tangent;
        D3DXVECTOR3 m_Binormal;
        uint32_t m_Unused;
        bool m_bHandled;
        int32_t m_Group;
        uint32_t m_Id;
    };

    // Whether two triangles may share one averaged vector.
    class CanSmoothChecker
    {
    public:
        virtual bool CanSmooth(const Triangle& a, const Triangle& b, float minCos) const = 0;

    protected:
        ~CanSmoothChecker() = default;
    };

    MeshMender();

    // The whole mend with the settings every mend here uses (all crease
    // cosines 0, edges found by position): triangle data, smoothing of
    // tangents then binormals around every position, the final indices, and
    // the orthogonalisation. The vertex list grows by the split vertices;
    // newToOld names the loaded vertex each one was copied from.
    void Mend(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices, std::vector<uint32_t>& newToOld);

    // Steps of the mend.
    void BuildTriangleData(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                           std::vector<uint32_t>& newToOld);
    void SmoothTangents(size_t nPosition, std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld);
    void SmoothBinormals(size_t nPosition, std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld);
    void SmoothNormals(size_t nPosition, std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld);
    void WriteIndices(std::vector<uint32_t>& indices) const;
    void Orthogonalize(std::vector<Vertex>& vertices) const;
    // Copies corners across a seam in s where the mapping wraps round a
    // cylinder (two s values in [0, 1] more than 0.5 apart).
    void FixCylindricalWrapping(std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld);

    // The positions met, in the order triangles first reach them.
    size_t GetPositionCount() const { return m_Positions.size(); }
    const std::vector<Triangle>& GetTriangles() const { return m_Triangles; }

    float m_fMinNormalsCreaseCosAngle;
    float m_fMinTangentsCreaseCosAngle;
    float m_fMinBinormalsCreaseCosAngle;
    float m_fWeightNormalsByArea = 1.0f;
    int32_t m_nEdgesByIndex = 0;

private:
    struct PositionGroup
    {
        D3DXVECTOR3 m_Position;
        std::vector<uint32_t> m_Triangles;
    };

    void Smooth(size_t nPosition, std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld,
                const CanSmoothChecker& checker, float minCos, D3DXVECTOR3 Triangle::*pTriangleVector,
                D3DXVECTOR3 Vertex::*pVertexVector);
    bool SharesEdge(const Triangle& a, const Triangle& b, const std::vector<Vertex>& vertices) const;
    void AddToPosition(const D3DXVECTOR3& position, uint32_t nTriangle);

    // A position by its bits, -0 taken as 0, so that equal positions hash
    // alike; the hash is the bits of the three floats combined.
    struct PositionBits
    {
        uint32_t x, y, z;
        bool operator==(const PositionBits& other) const { return x == other.x && y == other.y && z == other.z; }
    };
    struct PositionBitsHash
    {
        size_t operator()(const PositionBits& p) const { return p.x ^ p.y ^ p.z; }
    };
    static PositionBits BitsOf(const D3DXVECTOR3& position);

    std::vector<Triangle> m_Triangles;
    std::vector<PositionGroup> m_Positions;
    std::unordered_map<PositionBits, size_t, PositionBitsHash> m_PositionIndex;
    uint32_t m_nBaseVertexCount = 0;
};

// The tangent and binormal of a triangle from its corners; both zero when
// its texture mapping has no area (the triangle then adds nothing to the
// vectors it is averaged into).
void ComputeTriangleTangents(const MeshMender::Vertex& v0, const MeshMender::Vertex& v1,
                             const MeshMender::Vertex& v2, D3DXVECTOR3* pTangent, D3DXVECTOR3* pBinormal);
