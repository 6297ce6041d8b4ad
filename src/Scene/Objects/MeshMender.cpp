/*
 * Gives each vertex of an indexed triangle mesh a tangent and a binormal, splitting vertices where
 * the triangles around them disagree too much to share one. Mend computes the vectors per
 * triangle, lists the triangles by corner position, and smooths position by position: triangles
 * joined by edges form groups, and each group gets one averaged vector. The splits change the
 * corners held in m_Triangles, while the vertices and newToOld grow in step. The caller's indices
 * are rewritten only after all smoothing, and the vectors are then squared up against the normals.
 */
#include "Engine/MeshMender.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace
{
// Vectors no longer than this count as having no direction and are left unscaled.
const float kSmallValue = 1.1920929e-7f;

bool IsFinite(const D3DXVECTOR3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsZero(const D3DXVECTOR3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Normalised only when it has a length to normalise by.
D3DXVECTOR3 NormalizedIfLong(const D3DXVECTOR3& v)
{
    const float length = D3DXVec3Length(&v);
    return length > kSmallValue ? v / length : v;
}

// Compares directions by the cosine of their angle, so a minCos of 0 accepts up to 90 degrees. Two
// zero vectors agree by rule; a single zero vector gives a dot product of 0, which passes a minCos
// of 0 but fails one of 0.3.
bool CanSmoothVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float minCos)
{
    if (IsZero(a) && IsZero(b))
        return true;
    const D3DXVECTOR3 na = NormalizedIfLong(a), nb = NormalizedIfLong(b);
    return D3DXVec3Dot(&na, &nb) >= minCos;
}

class CanSmoothNormalsChecker : public MeshMender::CanSmoothChecker
{
public:
    bool CanSmooth(const MeshMender::Triangle& a, const MeshMender::Triangle& b, float minCos) const override
    {
        return CanSmoothVectors(a.m_Normal, b.m_Normal, minCos);
    }
};

class CanSmoothTangentsChecker : public MeshMender::CanSmoothChecker
{
public:
    bool CanSmooth(const MeshMender::Triangle& a, const MeshMender::Triangle& b, float minCos) const override
    {
        return CanSmoothVectors(a.m_Tangent, b.m_Tangent, minCos);
    }
};

class CanSmoothBinormalsChecker : public MeshMender::CanSmoothChecker
{
public:
    bool CanSmooth(const MeshMender::Triangle& a, const MeshMender::Triangle& b, float minCos) const override
    {
        return CanSmoothVectors(a.m_Binormal, b.m_Binormal, minCos);
    }
};
} // namespace

// Solves e1 = ds1 * T + dt1 * B and e2 = ds2 * T + dt2 * B for T and B. With e1 = (1,0,0), e2 =
// (0,1,0), ds1 = 2, dt2 = 1 and the others 0, the determinant is 2, T is (0.5,0,0) and B is
// (0,1,0). The lengths are kept, so they weigh in when Smooth adds the vectors up.
void ComputeTriangleTangents(const MeshMender::Vertex& v0, const MeshMender::Vertex& v1,
                             const MeshMender::Vertex& v2, D3DXVECTOR3* pTangent, D3DXVECTOR3* pBinormal)
{
    const D3DXVECTOR3 e1 = v1.m_Position - v0.m_Position;
    const D3DXVECTOR3 e2 = v2.m_Position - v0.m_Position;
    const float ds1 = v1.m_S - v0.m_S, ds2 = v2.m_S - v0.m_S;
    const float dt1 = v1.m_T - v0.m_T, dt2 = v2.m_T - v0.m_T;
    const float determinant = ds1 * dt2 - ds2 * dt1;
    *pTangent = D3DXVECTOR3(0, 0, 0);
    *pBinormal = D3DXVECTOR3(0, 0, 0);
    // A mapping without area has no texture direction: its vectors would be
    // infinite or NaN and spoil every vector they were averaged into.
    const float r = determinant != 0.0f ? 1.0f / determinant : 0.0f;
    // A determinant such as 1e-39 is not zero, yet its reciprocal overflows to infinity; an
    // infinite determinant gives 0. Both count as no area.
    if (!std::isfinite(r) || r == 0.0f)
        return;
    const D3DXVECTOR3 tangent = (e1 * dt2 - e2 * dt1) * r;
    const D3DXVECTOR3 binormal = (e2 * ds1 - e1 * ds2) * r;
    if (!IsFinite(tangent) || !IsFinite(binormal))
        return;
    *pTangent = tangent;
    *pBinormal = binormal;
}

MeshMender::MeshMender()
    : m_fMinNormalsCreaseCosAngle(0.3f), m_fMinTangentsCreaseCosAngle(0.0f), m_fMinBinormalsCreaseCosAngle(0.0f)
{
}

// The bits serve as a lookup key, so only exactly equal coordinates meet: corners a rounding error
// apart are two positions and are not smoothed together.
MeshMender::PositionBits MeshMender::BitsOf(const D3DXVECTOR3& position)
{
    // Adding 0 turns -0 into 0, which compares equal to it.
    const float values[3] = {position.x + 0.0f, position.y + 0.0f, position.z + 0.0f};
    PositionBits bits;
    std::memcpy(&bits.x, &values[0], 4);
    std::memcpy(&bits.y, &values[1], 4);
    std::memcpy(&bits.z, &values[2], 4);
    return bits;
}

// Each index must be below the vertex count, and the normals must be set and of unit length, as
// Orthogonalize relies on them. Original vertices keep their places and copies go after them;
// indices left over after the last whole triangle are dropped.
void MeshMender::Mend(std::vector<Vertex>& vertices, std::vector<uint32_t>& indices, std::vector<uint32_t>& newToOld)
{
    m_fMinNormalsCreaseCosAngle = 0.0f;
    m_fMinTangentsCreaseCosAngle = 0.0f;
    m_fMinBinormalsCreaseCosAngle = 0.0f;
    m_fWeightNormalsByArea = 1.0f;
    m_nEdgesByIndex = 0;
    BuildTriangleData(vertices, indices, newToOld);
    for (size_t p = 0; p < m_Positions.size(); ++p)
    {
        // The binormal pass starts from the corners the tangent pass has already redirected, so
        // its copies carry the finished tangents. Copies keep their position, so the position
        // lists stay valid throughout.
        SmoothTangents(p, vertices, newToOld);
        SmoothBinormals(p, vertices, newToOld);
    }
    WriteIndices(indices);
    Orthogonalize(vertices);
}

void MeshMender::AddToPosition(const D3DXVECTOR3& position, uint32_t nTriangle)
{
    const PositionBits bits = BitsOf(position);
    auto it = m_PositionIndex.find(bits);
    if (it == m_PositionIndex.end())
    {
        // The map holds an index and not a pointer, because m_Positions moves its elements as it
        // grows.
        it = m_PositionIndex.emplace(bits, m_Positions.size()).first;
        m_Positions.push_back(PositionGroup{position, {}});
    }
    m_Positions[it->second].m_Triangles.push_back(nTriangle);
}

void MeshMender::BuildTriangleData(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                                   std::vector<uint32_t>& newToOld)
{
    newToOld.resize(vertices.size());
    for (uint32_t i = 0; i < newToOld.size(); ++i)
        newToOld[i] = i;
    m_nBaseVertexCount = static_cast<uint32_t>(vertices.size());
    m_Triangles.clear();
    m_Positions.clear();
    m_PositionIndex.clear();

    const size_t nTriangles = indices.size() / 3;
    m_Triangles.reserve(nTriangles);
    for (size_t i = 0; i < nTriangles; ++i)
    {
        Triangle t = {};
        for (int c = 0; c < 3; ++c)
            t.m_Indices[c] = indices[3 * i + c];
        ComputeTriangleTangents(vertices[t.m_Indices[0]], vertices[t.m_Indices[1]], vertices[t.m_Indices[2]],
                                &t.m_Tangent, &t.m_Binormal);
        t.m_Group = -1;
        // The id must equal the triangle's place in m_Triangles: Smooth uses it as an index.
        t.m_Id = static_cast<uint32_t>(i);
        m_Triangles.push_back(t);
    }
    for (const Triangle& t : m_Triangles)
        for (int c = 0; c < 3; ++c)
            AddToPosition(vertices[t.m_Indices[c]].m_Position, t.m_Id);
}

void MeshMender::SmoothTangents(size_t nPosition, std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld)
{
    Smooth(nPosition, vertices, newToOld, CanSmoothTangentsChecker(), m_fMinTangentsCreaseCosAngle,
           &Triangle::m_Tangent, &Vertex::m_Tangent);
}

void MeshMender::SmoothBinormals(size_t nPosition, std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld)
{
    Smooth(nPosition, vertices, newToOld, CanSmoothBinormalsChecker(), m_fMinBinormalsCreaseCosAngle,
           &Triangle::m_Binormal, &Vertex::m_Binormal);
}

void MeshMender::SmoothNormals(size_t nPosition, std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld)
{
    Smooth(nPosition, vertices, newToOld, CanSmoothNormalsChecker(), m_fMinNormalsCreaseCosAngle,
           &Triangle::m_Normal, &Vertex::m_Normal);
}

// Tells whether two triangles have an edge in common, in either direction. Comparing positions, as
// Mend asks for, also joins triangles across a seam where each side has vertices of its own;
// comparing indices would not.
bool MeshMender::SharesEdge(const Triangle& a, const Triangle& b, const std::vector<Vertex>& vertices) const
{
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t a0 = a.m_Indices[i], a1 = a.m_Indices[(i + 1) % 3];
        for (int j = 0; j < 3; ++j)
        {
            const uint32_t b0 = b.m_Indices[j], b1 = b.m_Indices[(j + 1) % 3];
            if (m_nEdgesByIndex)
            {
                if ((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0))
                    return true;
                continue;
            }
            const PositionBits pa0 = BitsOf(vertices[a0].m_Position), pa1 = BitsOf(vertices[a1].m_Position);
            const PositionBits pb0 = BitsOf(vertices[b0].m_Position), pb1 = BitsOf(vertices[b1].m_Position);
            if ((pa0 == pb0 && pa1 == pb1) || (pa0 == pb1 && pa1 == pb0))
                return true;
        }
    }
    return false;
}

// Works in two steps for one position: first its triangles are sorted into groups, then each
// group's vector is written to its vertices. The checker and both member pointers must name the
// same kind of vector.
void MeshMender::Smooth(size_t nPosition, std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld,
                        const CanSmoothChecker& checker, float minCos, D3DXVECTOR3 Triangle::*pTriangleVector,
                        D3DXVECTOR3 Vertex::*pVertexVector)
{
    const std::vector<uint32_t>& listed = m_Positions[nPosition].m_Triangles;
    const PositionBits here = BitsOf(m_Positions[nPosition].m_Position);
    // A triangle is listed at each of its corners' positions and goes through several passes, so
    // marks from an earlier one must be wiped.
    for (uint32_t id : listed)
    {
        m_Triangles[id].m_bHandled = false;
        m_Triangles[id].m_Group = -1;
    }

    // The first two other listed triangles that share an edge with t.
    auto neighbours = [&](const Triangle& t, int64_t* pR, int64_t* pS) {
        *pR = *pS = -1;
        for (uint32_t id : listed)
        {
            // A triangle with two corners at this position is listed twice; the test against pR
            // keeps it from filling both places.
            if (id == t.m_Id || id == *pR || !SharesEdge(t, m_Triangles[id], vertices))
                continue;
            if (*pR < 0)
                *pR = id;
            else
            {
                *pS = id;
                return;
            }
        }
    };

    // Groups grow from each triangle through its neighbours: first the whole
    // growth from the first neighbour, then on with the second. A stack in
    // place of the recursion keeps large fans off the call stack.
    std::vector<std::vector<uint32_t>> groups;
    std::vector<uint32_t> pending;
    for (uint32_t start : listed)
    {
        if (m_Triangles[start].m_bHandled)
            continue;
        pending.assign(1, start);
        while (!pending.empty())
        {
            Triangle& t = m_Triangles[pending.back()];
            pending.pop_back();
            if (t.m_bHandled)
                continue;
            int64_t r, s;
            neighbours(t, &r, &s);
            for (int64_t n : {r, s})
            {
                if (n < 0)
                    continue;
                const Triangle& other = m_Triangles[static_cast<size_t>(n)];
                if (other.m_Group != -1 && checker.CanSmooth(t, other, minCos))
                {
                    groups[static_cast<size_t>(other.m_Group)].push_back(t.m_Id);
                    t.m_Group = other.m_Group;
                }
            }
            // Neighbours without a group were passed over above, so the first triangle taken opens
            // a group, and its neighbours are measured against it when their turn comes.
            if (t.m_Group == -1)
            {
                t.m_Group = static_cast<int32_t>(groups.size());
                groups.push_back({t.m_Id});
            }
            t.m_bHandled = true;
            // The stack gives back the last entry first, so s goes in before r for r to be
            // followed first.
            if (s >= 0)
                pending.push_back(static_cast<uint32_t>(s));
            if (r >= 0)
                pending.push_back(static_cast<uint32_t>(r));
        }
    }

    // The first group to reach a vertex keeps it; every later group that
    // reaches it gets a copy with its own vector.
    std::unordered_set<uint32_t> claimedEarlier;
    for (const std::vector<uint32_t>& group : groups)
    {
        D3DXVECTOR3 sum(0, 0, 0);
        for (uint32_t id : group)
            sum += m_Triangles[id].*pTriangleVector;
        // Vectors that cancel out leave a sum with no direction; it stays near zero, and
        // Orthogonalize rebuilds it.
        const D3DXVECTOR3 vector = NormalizedIfLong(sum);

        // Claims are held back until the whole group is done. Entered at once, they would make the
        // group's second triangle split off a vertex it shares with the first.
        std::vector<uint32_t> claimedHere;
        for (uint32_t id : group)
        {
            for (int c = 0; c < 3; ++c)
            {
                const uint32_t v = m_Triangles[id].m_Indices[c];
                if (!(BitsOf(vertices[v].m_Position) == here))
                    continue;
                if (!claimedEarlier.count(v))
                {
                    vertices[v].*pVertexVector = vector;
                    claimedHere.push_back(v);
                    continue;
                }
                Vertex copy = vertices[v];
                copy.*pVertexVector = vector;
                const uint32_t added = static_cast<uint32_t>(vertices.size());
                vertices.push_back(copy);
                // Names the original vertex even for a copy of a copy. With 8 vertices, splitting
                // vertex 5 adds vertex 8 with source 5; splitting 8 later looks up newToOld[8] and
                // records 5 again.
                newToOld.push_back(v < m_nBaseVertexCount ? v : newToOld[v]);
                // The whole group moves to the copy at once, so its other triangles find the new
                // vertex here and make no further copies.
                for (uint32_t other : group)
                    for (uint32_t& corner : m_Triangles[other].m_Indices)
                        if (corner == v)
                            corner = added;
                claimedHere.push_back(added);
            }
        }
        claimedEarlier.insert(claimedHere.begin(), claimedHere.end());
    }
}

void MeshMender::WriteIndices(std::vector<uint32_t>& indices) const
{
    indices.resize(3 * m_Triangles.size());
    for (size_t i = 0; i < m_Triangles.size(); ++i)
        for (int c = 0; c < 3; ++c)
            indices[3 * i + c] = m_Triangles[i].m_Indices[c];
}

// Takes the normal's share out of both vectors, then scales them to unit length. With normal
// (0,0,1), the tangent (0.6,0,0.8) becomes (0.6,0,0) and then (1,0,0).
void MeshMender::Orthogonalize(std::vector<Vertex>& vertices) const
{
    for (Vertex& v : vertices)
    {
        const D3DXVECTOR3& n = v.m_Normal;
        const D3DXVECTOR3 t = v.m_Tangent - n * D3DXVec3Dot(&v.m_Tangent, &n);
        const D3DXVECTOR3 b = v.m_Binormal - n * D3DXVec3Dot(&v.m_Binormal, &n) - t * D3DXVec3Dot(&v.m_Binormal, &t);
        v.m_Tangent = NormalizedIfLong(t);
        v.m_Binormal = NormalizedIfLong(b);

        const float tangentLength = D3DXVec3Length(&v.m_Tangent);
        const float binormalLength = D3DXVec3Length(&v.m_Binormal);
        // After the scaling a vector is either about 1 long or no longer than kSmallValue, so
        // these limits only tell a kept vector from a lost one.
        if (tangentLength <= 0.001f || binormalLength <= 0.001f)
        {
            // One of the two is lost: rebuild it from the other, or both
            // from any direction across the normal.
            if (tangentLength > 0.5f)
                D3DXVec3Cross(&v.m_Binormal, &n, &v.m_Tangent);
            else if (binormalLength > 0.5f)
                D3DXVec3Cross(&v.m_Tangent, &v.m_Binormal, &n);
            else
            {
                const D3DXVECTOR3 across = n.y > n.x ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 1, 0);
                D3DXVec3Cross(&v.m_Tangent, &n, &across);
                D3DXVec3Cross(&v.m_Binormal, &n, &v.m_Tangent);
            }
        }
        else if (D3DXVec3Dot(&v.m_Binormal, &v.m_Tangent) > 0.999f)
        {
            // A cosine above 0.999 means less than 3 degrees between the two, so the tangent is
            // kept and the binormal is rebuilt at right angles to it.
            D3DXVec3Cross(&v.m_Binormal, &n, &v.m_Tangent);
        }
    }
}

// Repairs triangles that cross the seam of a wrapped texture. Corners at S 0.9 and 0.1 would run
// backwards over most of the texture; a copy of the lower one at 1.1 makes the step 0.2. It
// changes m_Triangles only, so that must be built before and the indices written out after.
void MeshMender::FixCylindricalWrapping(std::vector<Vertex>& vertices, std::vector<uint32_t>& newToOld)
{
    for (Triangle& t : m_Triangles)
    {
        for (int c = 0; c < 3; ++c)
        {
            uint32_t& a = t.m_Indices[c];
            uint32_t& b = t.m_Indices[(c + 1) % 3];
            const float sa = vertices[a].m_S, sb = vertices[b].m_S;
            if (sa < 0.0f || sa > 1.0f || sb < 0.0f || sb > 1.0f || std::fabs(sa - sb) <= 0.5f)
                continue;
            uint32_t& lower = sa < sb ? a : b;
            Vertex copy = vertices[lower];
            copy.m_S += 1.0f;
            // lower refers to the triangle's own corner, which the next line overwrites, so the
            // old index is saved for newToOld.
            const uint32_t v = lower;
            lower = static_cast<uint32_t>(vertices.size());
            vertices.push_back(copy);
            newToOld.push_back(v < m_nBaseVertexCount ? v : newToOld[v]);
        }
    }
}
