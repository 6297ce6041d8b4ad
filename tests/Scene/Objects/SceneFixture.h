// The fixture of the scene tests: a scene on the suite's real device, quads
// and lights filed in it, and the camera pointers the scene's pass sets put
// back afterwards.
#pragma once

#include "ScenePackFolder.h"

#include "Engine/Camera.h"
#include "Engine/GeomObject.h"
#include "Engine/Light.h"
#include "Engine/MapCamera.h"
#include "Engine/Scene.h"
#include "Harness/SuiteDevice.h"

#include <memory>
#include <string>

namespace SceneTesting
{
class CSceneFixture : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    void SetUp() override
    {
        CSuiteDeviceTest::SetUp();
        m_pScene = std::make_unique<Scene>(m_pDevice.get());
    }
    void TearDown() override
    {
        m_pScene.reset();
        g_pActiveCamera = g_pSceneCamera = g_pModifierCamera = nullptr;
        g_pActiveMapCamera = g_pEnvironmentMapCamera = g_pProjectionMapCamera = nullptr;
        CSuiteDeviceTest::TearDown();
    }

    // A quad of half-size s at the position, filed in the scene.
    GeomObject* AddQuad(const std::string& name, const D3DXVECTOR3& at = D3DXVECTOR3(0, 0, 0), float s = 1.0f,
                        const std::string& material = "Plain")
    {
        ScenePack::Scene pack;
        GeomObject* pObject = new GeomObject(*AddObject(&pack, name, "", at, s, material), m_pScene.get());
        m_pScene->AddObject(pObject);
        return pObject;
    }
    Light* AddLight(const std::string& name)
    {
        ScenePack::Scene pack;
        Light* pLight = new Light(*SceneTesting::AddLight(&pack, name));
        m_pScene->AddObject(pLight);
        return pLight;
    }

    std::unique_ptr<Scene> m_pScene;
};
} // namespace SceneTesting
