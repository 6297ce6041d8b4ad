#include "Engine/Scene.h"

#include "Engine/Camera.h"
#include "Engine/GeomObject.h"
#include "Engine/Light.h"
#include "Engine/MapCamera.h"
#include "Engine/Occluders.h"
#include "Engine/Octree.h"
#include "Engine/SceneObject.h"

namespace
{
void SetPassCameras(Camera* pCamera)
{
    g_pSceneCamera = pCamera;
    g_pModifierCamera = pCamera;
    g_pEnvironmentMapCamera = pCamera;
    g_pProjectionMapCamera = pCamera;
}
} // namespace

void Scene::Render()
{
    if (m_pCurrentCamera)
        SetPassCameras(m_pCurrentCamera);
    m_pRoot->UpdateHierarchy();
    if (m_pCurrentCamera)
        m_pCurrentCamera->Apply(GetDevice());
    CullStaticObjects();
    m_pOccluderManager->Update(m_pCurrentCamera);
    m_pLightManager->Apply(m_pCurrentCamera);
    // The sort is stable: parts whose keys tie (transparent quads at one
    // distance) keep last frame's order instead of swapping from frame to
    // frame.
    RenderQueue::Sort(m_RenderList.GetParts());
    for (RenderQueueObjectPart* pPart : m_RenderList.GetParts())
        pPart->Render();
}

void Scene::Update()
{
    SetPassCameras(m_pCurrentCamera);
    m_pRoot->UpdateHierarchy();
    if (m_pCurrentCamera)
    {
        m_pCurrentCamera->Apply(GetDevice());
        CullStaticObjects();
    }
    m_pLightManager->Apply(m_pCurrentCamera);
    m_pOccluderManager->Update(m_pCurrentCamera);
}
