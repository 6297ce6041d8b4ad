/*
 * Sorts the static objects of a scene into a tree of boxes and marks those outside the view
 * frustum as culled. The manager owns one record per static object, while the tree nodes only
 * point at these records. Collecting picks the objects, rebuilding refreshes their world boxes and
 * splits the space, and culling then walks down from the root and sets the flags. Records have to
 * outlive the nodes that list them, and boxes are only as fresh as the last rebuild.
 */
#include "Engine/Octree.h"

#include "Engine/Camera.h"
#include "Engine/DebugInfo.h"
#include "Engine/GeomObject.h"
#include "Engine/Log.h"
#include "Engine/Mesh.h"
#include "Engine/VectorMath.h"
#include "Engine/Scene.h"
#include "Engine/StringUtils.h"

#include <algorithm>
#include <cfloat>
#include <set>

void DrawDebugBox(const D3DXCOLOR& colour, const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax)
{
    const D3DXVECTOR3& a = *pMin;
    const D3DXVECTOR3& b = *pMax;
    // Corners 0 to 3 lie at the z of a and 4 to 7 at the z of b, so the last four edges join each
    // corner i to i + 4.
    const D3DXVECTOR3 c[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                              {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    for (const auto& edge : edges)
        pDebug->AddLine(c[edge[0]], c[edge[1]], colour);
}

void OctreeStaticObject::UpdateBoundingPoints()
{
    // Collection skips objects without meshes, so this catches one that has lost its meshes since.
    // Its box shrinks to the world origin, and the root box then stretches to include that point.
    if (m_pObject->GetMeshCount() == 0)
    {
        LogPrintf(&g_Log,
                  "Error while updating bounding points for static object %s, object doesn't contain meshes.\n",
                  m_pObject->GetName().c_str());
        m_Max = m_Min = D3DXVECTOR3(0, 0, 0);
        return;
    }
    m_pObject->GetWorldBoundingMax(&m_Max, false);
    m_pObject->GetWorldBoundingMin(&m_Min, false);
}

void OctreeStaticObject::DrawBox() const
{
    DrawDebugBox(D3DXCOLOR(1, 1, 1, 1), &m_Min, &m_Max);
}

COctreeNode::~COctreeNode()
{
    Clear();
}

void COctreeNode::Clear()
{
    // Only the child nodes are owned here; the records in m_Objects belong to the manager.
    for (COctreeNode* pChild : m_Children)
        delete pChild;
    m_Children.clear();
    m_Objects.clear();
}

void COctreeNode::SetBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max)
{
    m_Min = min;
    m_Max = max;
}

// A null pParent marks the root, which takes all objects and computes its own box; any other node
// needs SetBox beforehand. The list passed in must not be this node's own m_Objects, because Clear
// would empty it before it is read.
void COctreeNode::Build(const std::vector<OctreeStaticObject*>& objects, int mode, COctreeNode* pParent, int depth)
{
    // A tree built before is replaced whole, never appended to.
    Clear();
    if (pParent)
    {
        // A record must fit completely into the box. One that straddles a splitting plane fits no
        // child and stays listed in the parent alone.
        for (OctreeStaticObject* pRecord : objects)
            if (m_Max.x >= pRecord->m_Max.x && m_Max.y >= pRecord->m_Max.y && m_Max.z >= pRecord->m_Max.z &&
                pRecord->m_Min.x >= m_Min.x && pRecord->m_Min.y >= m_Min.y && pRecord->m_Min.z >= m_Min.z)
                m_Objects.push_back(pRecord);
    }
    else
    {
        m_Objects = objects;
        // The box starts inside out so that the first record replaces both limits.
        m_Max = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        m_Min = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
        for (const OctreeStaticObject* pRecord : objects)
        {
            D3DXVec3Maximize(&m_Max, &m_Max, &pRecord->m_Max);
            D3DXVec3Minimize(&m_Min, &m_Min, &pRecord->m_Min);
        }
    }

    const D3DXVECTOR3& a = m_Min;
    const D3DXVECTOR3& b = m_Max;
    const D3DXVECTOR3 corners[8] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {a.x, a.y, b.z}, {a.x, b.y, b.z},
                                    {b.x, a.y, b.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z}};
    std::copy(corners, corners + 8, m_Corners);
    m_bHasCorners = true;

    // Depth counts the levels still to be added below this node, and empty nodes are split as
    // well: an octree of depth 2 has 1 + 8 + 64 = 73 nodes.
    if (depth <= 0)
        return;
    const int nChildren = mode == Octree ? 8 : mode == Quadtree ? 4 : 0;
    const D3DXVECTOR3 c = (m_Min + m_Max) * 0.5f;
    for (int i = 0; i < nChildren; ++i)
    {
        // Bit 0 picks the x half (lower, upper), bit 1 the y half (upper,
        // lower), bit 2 the z half (upper, lower); a quadtree child keeps z.
        D3DXVECTOR3 lo = m_Min, hi = m_Max;
        // With a box from 0 to 10 on each axis, child 5 of an octree has bits 0 and 2 set and
        // covers (5, 5, 0) to (10, 10, 5).
        if (i & 1)
            lo.x = c.x;
        else
            hi.x = c.x;
        if (i & 2)
            hi.y = c.y;
        else
            lo.y = c.y;
        if (mode == Octree)
        {
            if (i & 4)
                hi.z = c.z;
            else
                lo.z = c.z;
        }
        COctreeNode* pChild = new COctreeNode;
        // The box has to be in place before Build, which filters this node's objects against it.
        pChild->SetBox(lo, hi);
        m_Children.push_back(pChild);
        pChild->Build(m_Objects, mode, this, depth - 1);
    }
}

// Returns false when all eight corners lie on or behind one plane. pbAllInside stays true only if
// each corner is in front of all six. The test is cautious: a box outside the frustum that no
// single plane rejects still counts as visible.
bool COctreeNode::TestCorners(bool* pbAllInside) const
{
    const D3DXPLANE* pPlanes = GetFrustumPlanes();
    *pbAllInside = true;
    for (int p = 0; p < 6; ++p)
    {
        int nInFront = 0;
        for (const D3DXVECTOR3& corner : m_Corners)
            if (VectorMath::PlaneDistance(pPlanes[p], corner) > 0.0f)
                ++nInFront;
        if (nInFront == 0)
        {
            *pbAllInside = false;
            return false;
        }
        if (nInFront != 8)
            *pbAllInside = false;
    }
    return true;
}

void COctreeNode::Cull()
{
    // An empty node has no flags to set, and the nodes below it are empty too. Its visibility
    // members keep their earlier values.
    if (m_Objects.empty())
        return;
    bool bAllInside = false;
    m_bVisible = TestCorners(&bAllInside);
    m_bFullyInside = m_bVisible && bAllInside;
    if (!m_bVisible)
    {
        // A node lists all records of its subtree, so this one loop settles them and the children
        // need no visit.
        for (OctreeStaticObject* pRecord : m_Objects)
            pRecord->m_pObject->SetCulled(true);
        return;
    }
    if (m_bFullyInside)
    {
        // Here too the children are skipped, so their own visibility members are not refreshed.
        for (OctreeStaticObject* pRecord : m_Objects)
            pRecord->m_pObject->SetCulled(false);
        return;
    }
    // The box is cut by the frustum, so the children decide. Records that fit no child keep the
    // cleared flag set by the manager before the walk, and so stay visible.
    for (COctreeNode* pChild : m_Children)
        pChild->Cull();
}

// Refreshes this node alone: children and the culled flags of objects are left as they are.
void COctreeNode::UpdateVisibility()
{
    if (!m_bHasCorners)
    {
        m_bVisible = false;
        return;
    }
    bool bAllInside = false;
    m_bVisible = TestCorners(&bAllInside);
    if (m_bVisible && bAllInside)
        m_bFullyInside = true;
}

// The object may be listed at each level down to its smallest box, so the whole tree is searched.
// Records are read here and must still exist; the boxes do not shrink.
void COctreeNode::RemoveObject(GeomObject* pObject)
{
    auto it = std::find_if(m_Objects.begin(), m_Objects.end(),
                           [pObject](const OctreeStaticObject* pRecord) { return pRecord->m_pObject == pObject; });
    if (it != m_Objects.end())
        m_Objects.erase(it);
    for (COctreeNode* pChild : m_Children)
        pChild->RemoveObject(pObject);
}

void COctreeNode::DrawBoxes() const
{
    // Red boxes mark just the leaves that hold no objects.
    if (m_Children.empty() && m_Objects.empty())
        DrawDebugBox(D3DXCOLOR(1, 0, 0, 1), &m_Min, &m_Max);
    for (const COctreeNode* pChild : m_Children)
        pChild->DrawBoxes();
}

size_t COctreeNode::CountNodes() const
{
    size_t count = 1;
    for (const COctreeNode* pChild : m_Children)
        count += pChild->CountNodes();
    return count;
}

COctreeManager::COctreeManager(Scene* pScene) : m_pScene(pScene)
{
}

COctreeManager::~COctreeManager()
{
    DeleteStaticObjects();
}

void COctreeManager::DeleteStaticObjects()
{
    // The tree goes first because its nodes point at the records deleted next. The loop itself
    // uses no GeomObject, which matters as Scene deletes its objects before this manager.
    m_Root.Clear();
    for (OctreeStaticObject* pRecord : m_StaticObjects)
        delete pRecord;
    m_StaticObjects.clear();
}

void COctreeManager::CollectStaticObjects()
{
    // Collecting again starts over: the records of the last collection (and
    // the tree over them) would otherwise be listed twice.
    ClearCulledFlags();
    // The flags had to be cleared while the records still led to the objects; an object not
    // collected again would otherwise stay culled.
    DeleteStaticObjects();

    // Bones are gathered during the walk and made dynamic after it, because a bone may come later
    // in the map than the mesh that names it and would then be marked static again.
    std::vector<GeomObject*> boneObjects;
    for (const auto& entry : m_pScene->GetObjectMap())
    {
        if (entry.second->GetType() != ObjectType::GeomObject)
            continue;
        GeomObject* pObject = static_cast<GeomObject*>(entry.second);
        pObject->SetOctreeManager(this);
        if (pObject->GetMeshCount() == 0 || pObject->IsBillboard())
            continue;
        bool bSkinned = false;
        for (size_t m = 0; m < pObject->GetMeshCount(); ++m)
        {
            const Mesh* pMesh = pObject->GetMesh(static_cast<unsigned>(m));
            for (size_t b = 0; b < pMesh->GetBoneCount(); ++b)
            {
                bSkinned = true;
                GeomObject* pBone = m_pScene->GetGeomObject(pMesh->GetBone(b).name);
                if (pBone && std::find(boneObjects.begin(), boneObjects.end(), pBone) == boneObjects.end())
                    boneObjects.push_back(pBone);
            }
        }
        // Skinned and excluded objects get no record, so culling never hides them.
        if (bSkinned ||
            std::find(m_ExcludedObjects.begin(), m_ExcludedObjects.end(), pObject) != m_ExcludedObjects.end())
            continue;
        pObject->SetStatic(true);
        m_StaticObjects.push_back(new OctreeStaticObject(pObject));
    }
    for (GeomObject* pBone : boneObjects)
        pBone->MakeDynamic();
    for (Object* pChild : m_pScene->GetRootObject()->GetChildren())
        if (!pChild->IsStatic())
            pChild->MakeDynamic();
}

void COctreeManager::Rebuild(int mode, int depth)
{
    // The boxes must be current before Build, which compares them with the node boxes.
    for (OctreeStaticObject* pRecord : m_StaticObjects)
        pRecord->UpdateBoundingPoints();
    m_Root.Build(m_StaticObjects, mode, nullptr, depth);
}

void COctreeManager::CollectAndBuild(int mode, int depth)
{
    CollectStaticObjects();
    Rebuild(mode, depth);
}

void COctreeManager::Cull()
{
    if (m_StaticObjects.empty() || !m_bCullingEnabled)
        return;
    // The walk does not reach every record, so flags from the previous camera position have to go
    // first.
    ClearCulledFlags();
    m_Root.Cull();
}

void COctreeManager::SetCullingEnabled(bool bOn)
{
    // Once culling is off, Cull returns early and would leave the last hidden objects hidden.
    if (m_bCullingEnabled && !bOn)
        ClearCulledFlags();
    m_bCullingEnabled = bOn;
}

void COctreeManager::ClearCulledFlags()
{
    for (OctreeStaticObject* pRecord : m_StaticObjects)
        pRecord->m_pObject->SetCulled(false);
}

int COctreeManager::CountCulled() const
{
    int count = 0;
    for (const OctreeStaticObject* pRecord : m_StaticObjects)
        count += pRecord->m_pObject->IsCulled() ? 1 : 0;
    return count;
}

void COctreeManager::SetMeshFrustumTests(bool bOn)
{
    // Reaches only the meshes of objects collected so far; later collections need another call.
    for (OctreeStaticObject* pRecord : m_StaticObjects)
        for (size_t m = 0; m < pRecord->m_pObject->GetMeshCount(); ++m)
            pRecord->m_pObject->GetMesh(static_cast<unsigned>(m))->SetCullingEnabled(bOn);
}

void COctreeManager::RemoveStaticObject(GeomObject* pObject)
{
    auto it = std::find_if(m_StaticObjects.begin(), m_StaticObjects.end(),
                           [pObject](const OctreeStaticObject* pRecord) { return pRecord->m_pObject == pObject; });
    if (it == m_StaticObjects.end())
        return;
    // The tree searches through the record, so it must forget the record before the delete.
    m_Root.RemoveObject(pObject);
    delete *it;
    m_StaticObjects.erase(it);
    // No later walk would reset the flag of an object without a record.
    pObject->SetCulled(false);
}

void COctreeManager::RemoveStaticObject(Object* pObject)
{
    if (pObject && pObject->GetType() == ObjectType::GeomObject)
        RemoveStaticObject(static_cast<GeomObject*>(pObject));
}

void COctreeManager::AddExcludedStaticObject(GeomObject* pObject)
{
    // Takes effect at the next collection; a record that already exists stays.
    m_ExcludedObjects.push_back(pObject);
}

void COctreeManager::AddExcludedStaticObject(const std::string& name)
{
    if (GeomObject* pObject = m_pScene->GetGeomObject(name))
        AddExcludedStaticObject(pObject);
    else
        LogPrintf(&g_Log, "Error at function COctreeManager::AddExcludedStaticObject no object with name %s\n",
                  name.c_str());
}

void COctreeManager::DrawDebug() const
{
    DrawStatistics();
    m_Root.DrawBoxes();
    for (const OctreeStaticObject* pRecord : m_StaticObjects)
        pRecord->DrawBox();
}

void COctreeManager::DrawStatistics() const
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    const D3DXCOLOR white(1, 1, 1, 1);
    pDebug->AddText(200, 100, FormatString("Total object count: %zu", m_StaticObjects.size()), white, false);
    pDebug->AddText(200, 120, FormatString("Cctree occluded count: %d", CountCulled()), white, false);
}

void COctreeManager::DumpStaticObjects() const
{
    LogPrintf(&g_Log, "==================================================\n");
    LogPrintf(&g_Log, "= Scene static objects (%d)\n", static_cast<int>(m_StaticObjects.size()));
    int n = 1;
    for (const OctreeStaticObject* pRecord : m_StaticObjects)
        LogPrintf(&g_Log, "(% 4i) Static object: \"%s\"\n", n++, pRecord->m_pObject->GetName().c_str());
    LogPrintf(&g_Log, "==================================================\n");
}
