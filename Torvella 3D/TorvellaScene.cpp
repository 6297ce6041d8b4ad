// The hearth's scene set-up: the two packs, the cameras, the refraction, the
// particle systems and smoke, the lava mixer and the flames, warmed up so the
// first frame already shows a burning fire.
#include "TorvellaApp.h"

#include "AirRefraction.h"
#include "ParticleSystem.h"
#include "Smoke.h"
#include "SmokeColumns.h"

#include "Engine/Camera.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/GeomObject.h"
#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/Scene.h"
#include "Engine/Storage.h"
#include "Engine/StringUtils.h"

#include <algorithm>
#include <memory>

namespace
{
const char* const kMarkerNames[] = {"ps_Smoke1", "ps_Smoke2", "ps_Emitter1", "ps_Cracks01", "ps_Cracks02", "ps_Cracks03"};

// The packs lie beside the program: its folder joins the storage chain once.
void AddProgramFolderStorage()
{
    static std::unique_ptr<Storage::CDiskStorage> s_pFolder;
    if (s_pFolder)
        return;
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    const std::string path(szPath);
    const size_t nSlash = path.find_last_of('\\');
    if (nSlash == std::string::npos)
        return;
    s_pFolder.reset(new Storage::CDiskStorage());
    s_pFolder->SetRoot(path.substr(0, nSlash + 1).c_str());
    Storage::CMainStorage::GetInstance()->AddStorage(s_pFolder.get(), false);
}

D3DXMATRIX WorldOf(Object* pObject)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return pObject ? pObject->GetWorldMatrix() : identity;
}

// A simulation pre-run in fixed steps while a float counter stays above 0,
// counted as the single-precision loop counts it.
template <class TStep> void WarmUp(float fSeconds, TStep step)
{
    for (float fLeft = fSeconds; fLeft > 0.0f; fLeft -= 0.1f)
        step();
}

std::vector<Object*> ObjectsInNameOrder(Scene& scene)
{
    std::vector<Object*> objects;
    for (const auto& entry : scene.GetObjectMap())
        objects.push_back(entry.second);
    return objects;
}

std::vector<Material*> MaterialsInNameOrder(Scene& scene)
{
    std::vector<Material*> materials;
    for (int i = 0; i < scene.GetMaterialCount(); ++i)
        materials.push_back(scene.GetMaterialByIndex(i));
    return materials;
}

unsigned NonNegative(float fValue)
{
    return fValue > 0.0f ? static_cast<unsigned>(fValue) : 0u;
}
} // namespace

void CTorvellaApp::ApplyFlameTuning(FlameGroup& group, const std::string& prefix)
{
    TuningControl& tuning = m_TuningControl;
    group.LifeTimeMin = tuning.GetValue(prefix + "LifeTimeMin");
    group.LifeTimeMax = tuning.GetValue(prefix + "LifeTimeMax");
    group.ShowTimeMin = tuning.GetValue(prefix + "ShowTimeMin");
    group.ShowTimeMax = tuning.GetValue(prefix + "ShowTimeMax");
    group.HideTimeMin = tuning.GetValue(prefix + "HideTimeMin");
    group.HideTimeMax = tuning.GetValue(prefix + "HideTimeMax");
    group.SetFrameRateRange(NonNegative(tuning.GetValue(prefix + "MapAnimationFPSMin")),
                            NonNegative(tuning.GetValue(prefix + "MapAnimationFPSMax")));
    group.SetFlameCount(static_cast<int>(tuning.GetValue(prefix + "NumSimultaneousFlamesMin")),
                        static_cast<int>(tuning.GetValue(prefix + "NumSimultaneousFlamesMax")));
    group.ScalingNoiseAmplitude = tuning.GetValue(prefix + "ScalingNoiseAmplitude");
    group.ScalingNoiseFrequency = tuning.GetValue(prefix + "ScalingNoiseFrequency");
    group.StartScale = tuning.GetValue(prefix + "StartScale");
    group.SetRotationNoise(tuning.GetValue(prefix + "RotationNoiseFrequency"),
                           tuning.GetValue(prefix + "RotationNoiseScale"),
                           tuning.GetValue(prefix + "RotationNoiseSeed"),
                           tuning.GetValue(prefix + "RotationNoiseAmplitudeX"),
                           tuning.GetValue(prefix + "RotationNoiseAmplitudeY"),
                           tuning.GetValue(prefix + "RotationNoiseAmplitudeZ"));
}

void CTorvellaApp::ApplyCrackTuning(ParticleSystem& cracks)
{
    TuningControl& tuning = m_TuningControl;
    const std::string crack = "Particles.Crack.";
    cracks.SetReduceInTime(tuning.GetValue(crack + "ReduceinTime") != 0.0f);
    cracks.SetTimes(tuning.GetValue(crack + "LiveTime"), tuning.GetValue(crack + "BirthTime"),
                      tuning.GetValue(crack + "HideTime"));
    cracks.SetParticleSize(tuning.GetValue(crack + "ParticleSize"));
    cracks.SetNoiseParticleSize(tuning.GetValue(crack + "NoiseParticleSize"));
    cracks.SetNoiseLiveTime(tuning.GetValue(crack + "NoiseLiveTime"));
    cracks.SetPerlinNoise(
        tuning.GetValue(crack + "PerlinNoiseAmplitudeX"), tuning.GetValue(crack + "PerlinNoiseAmplitudeY"),
        tuning.GetValue(crack + "PerlinNoiseAmplitudeZ"), tuning.GetValue(crack + "PerlinNoiseFreqX"),
        tuning.GetValue(crack + "PerlinNoiseFreqY"), tuning.GetValue(crack + "PerlinNoiseFreqZ"));
    cracks.SetStartPos(tuning.GetValue(crack + "StartPosX"), tuning.GetValue(crack + "StartPosY"),
                         tuning.GetValue(crack + "StartPosZ"));
    cracks.SetStartVelocity(tuning.GetValue(crack + "StartVelX"), tuning.GetValue(crack + "StartVelY"),
                              tuning.GetValue(crack + "StartVelZ"));
    cracks.SetGravity(tuning.GetValue(crack + "GravityX"), tuning.GetValue(crack + "GravityY"),
                        tuning.GetValue(crack + "GravityZ"));
    cracks.SetNoiseStartPos(tuning.GetValue(crack + "NoiseStartPosX"), tuning.GetValue(crack + "NoiseStartPosY"),
                              tuning.GetValue(crack + "NoiseStartPosZ"));
    cracks.SetNoiseStartVelocity(tuning.GetValue(crack + "NoiseStartVelX"),
                                   tuning.GetValue(crack + "NoiseStartVelY"),
                                   tuning.GetValue(crack + "NoiseStartVelZ"));
    cracks.SetNoiseGravity(tuning.GetValue(crack + "NoiseGravityX"), tuning.GetValue(crack + "NoiseGravityY"),
                             tuning.GetValue(crack + "NoiseGravityZ"));
}

void CTorvellaApp::SetupFlames(FlameGroup& group, const char* pszKind, const std::string& prefix)
{
    group.CollectFlames(ObjectsInNameOrder(*m_pMainScene), FormatString("%s\\d\\d", pszKind),
                        MaterialsInNameOrder(*m_pMainScene), FormatString("%s \\d\\d", pszKind));
    ApplyFlameTuning(group, prefix);
    WarmUp(60.0f, [&group] { group.Update(0.1f); });
}

HRESULT CTorvellaApp::SetupScene()
{
    IDirect3DDevice9* pDevice = m_pd3dDevice;
    TuningControl& tuning = m_TuningControl;
    const int nStyle = GetIntSetting("TorvellaStyle");
    AddProgramFolderStorage();

    m_pMainScene = new Scene(pDevice);
    m_pPartsScene = new Scene(pDevice);
    m_nTextureQuality = GetIntSetting("HighQualityTextures");

    LogPrintf(&g_Log, "Loading scene...\n");
    m_nLoadingStepsExpected = static_cast<unsigned>(m_pMainScene->ParseSceneFile("torvella_main.SSS"));
    const std::string partsName = FormatString("torvella_parts%.2i.sss", nStyle + 1);
    m_nLoadingStepsExpected += static_cast<unsigned>(m_pPartsScene->ParseSceneFile(partsName));
    if (GetIntSetting("DisableSound") == 0 && !m_bWallpaperMode)
        m_nLoadingStepsExpected += 53;

    // The refraction reads the shaping mesh's vertices in their stored order
    // (its heights are the grid's weights), so that mesh is never optimised.
    m_pMainScene->AddLoadHook("Airplane01", &AirRefraction::OnShapeLoading);
    m_pMainScene->Load("torvella_main.sss", this);
    m_pMainScene->GetRootObject()->UpdateHierarchy();
    m_pPartsScene->Load(partsName, this);
    m_pPartsScene->GetRootObject()->UpdateHierarchy();

    std::vector<Object*> mainObjects;
    m_pMainScene->ForEachObject(".*", [&mainObjects](Object* pObject) { mainObjects.push_back(pObject); });
    SwitchOffBumpMaps(mainObjects);

    LogPrintf(&g_Log, "Loading scene completed\n");
    LogPrintf(&g_Log, "Starting flames...\n");
    auto* pAirplane = dynamic_cast<GeomObject*>(m_pMainScene->GetObject("Airplane01", 3));
    if (pAirplane)
        pAirplane->SetVisible(false, true);
    Camera* pCamera = m_pMainScene->GetCamera("Camera01");
    Camera* pRefractionCamera = m_pMainScene->GetCamera("Camera01_rt");
    if (pCamera)
        pCamera->SetAspect(m_fSceneAspect);
    if (pRefractionCamera)
        pRefractionCamera->SetAspect(16.0f / 9.0f);
    m_pMainScene->SetCurrentCamera(pCamera);

    Object* pCorner1 = m_pMainScene->GetObject("Dummy01", 3);
    Object* pCorner2 = m_pMainScene->GetObject("Dummy02", 3);
    if (GetIntSetting("EnableAirRefraction") != 0 && pAirplane && pAirplane->GetMeshCount() > 0 && pCorner1 &&
        pCorner2)
    {
        m_pAirRefraction = new AirRefraction(CDeviceStateManager::GetInstance(),
                                             NonNegative(tuning.GetValue("AirRefraction.Width")),
                                             NonNegative(tuning.GetValue("AirRefraction.Height")), pCorner1, pCorner2,
                                             pAirplane->GetMesh(0));
        if (m_pAirRefraction->IsValid())
            m_pAirRefraction->SetCamera(pCamera);
        else
        {
            LogPrintf(&g_Log, "Air refraction switched off: its grid could not be built\n");
            delete m_pAirRefraction;
            m_pAirRefraction = nullptr;
        }
    }

    SetupStyleObjects();

    LogPrintf(&g_Log, "Trying to create m_AirTexture\n");
    D3DDISPLAYMODE mode = {};
    pDevice->GetDisplayMode(0, &mode);
    const UINT nAirWidth = mode.Width >= 1280 ? 1280 : 0;
    const UINT nAirHeight = mode.Width >= 1280 ? 960 : 0;
    m_bAirRefractionFailed = false;
    m_pAirTexture = new CRenderToTexture();
    if (FAILED(m_pAirTexture->Create(pDevice, true, nAirWidth, nAirHeight, true, true)) &&
        FAILED(m_pAirTexture->Create(pDevice, true, 512, 256, true, false)))
    {
        m_bAirRefractionFailed = true;
        LogPrintf(&g_Log, "Creation of m_AirTexture failed. Disabling air refraction.\n");
    }
    D3DSURFACE_DESC airDesc = {};
    if (IDirect3DTexture9* pAir = m_pAirTexture->GetTexture())
        pAir->GetLevelDesc(0, &airDesc);
    LogPrintf(&g_Log, "m_AirTexture params: %u x %u x %u\n", m_pAirTexture->GetWidth(), m_pAirTexture->GetHeight(),
              static_cast<unsigned>(airDesc.Format));

    LogPrintf(&g_Log, "Starting flames completed\n");
    LogPrintf(&g_Log, "Setting cameras...\n");
    if (Camera* pMainCamera = m_pMainScene->GetCamera("Camera01"))
    {
        m_pMainScene->SetCurrentCamera(pMainCamera);
        pMainCamera->SetAspect(m_fSceneAspect);
    }
    LogPrintf(&g_Log, "Settings cameras completed\n");
    LogPrintf(&g_Log, "Initializing particles...\n");

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const std::string fire = "Particles.Fire1.";
    m_pEmitter1 = new ParticleSystem(pDevice, "Fireparticle.png", 10.0f,
                                     WorldOf(m_pMainScene->GetObject("Dummy_sparcle01", 3)), identity, identity,
                                     tuning.GetValue(fire + "LiveTime"), tuning.GetValue(fire + "BirthTime"),
                                     tuning.GetValue(fire + "HideTime"));
    ApplyFireTuning(false);
    m_pEmitter1->m_AngleRange = 360;
    m_pEmitter1->Reset();
    WarmUp(3.0f, [this] { m_pEmitter1->Update(0.1f); });

    const std::string sparkle = "Particles.Sparkle1.";
    const D3DXMATRIX smokePlace = WorldOf(m_pMainScene->GetObject("Dummy_smoke01", 3));
    m_pSmoke1 = new Smoke(pDevice, 0.0f, smokePlace, identity, identity, tuning.GetValue(sparkle + "LiveTime"),
                          tuning.GetValue(sparkle + "BirthTime"), tuning.GetValue(sparkle + "HideTime"));
    m_pSmoke2 = new Smoke(pDevice, 0.0f, smokePlace, identity, identity, tuning.GetValue(sparkle + "LiveTime"),
                          tuning.GetValue(sparkle + "BirthTime"), tuning.GetValue(sparkle + "HideTime"));
    m_pSmokeColumns = new CSmokeColumns(tuning, m_pMainScene, m_PositionPool, m_pSmoke1, m_pSmoke2, m_Smoke1Prefix,
                                        m_Smoke2Prefix);
    WarmUp(60.0f, [this] {
        UpdateParticles(0.1f);
        m_pSmoke1->Update(0.1f);
        m_pSmoke2->Update(0.1f);
    });

    const std::string crack = "Particles.Crack.";
    for (ParticleSystem** ppCracks : {&m_pCracks01, &m_pCracks02, &m_pCracks03})
    {
        auto* pCracks = new ParticleSystem(pDevice, "Fireparticle.png", 10.0f, identity, identity, identity,
                                           tuning.GetValue(crack + "LiveTime"), tuning.GetValue(crack + "BirthTime"),
                                           tuning.GetValue(crack + "HideTime"));
        ApplyCrackTuning(*pCracks);
        pCracks->m_AngleRange = 360;
        pCracks->SetEmissionEnabled(false);
        *ppCracks = pCracks;
    }

    LogPrintf(&g_Log, "Initializing particles completed...\n");
    LogPrintf(&g_Log, "Initializing texture mixers...\n");
    m_LavaGlow.SetupMixer(pDevice, *m_pMainScene, tuning);
    LogPrintf(&g_Log, "Initializing texture mixers completed...\n");

    LogPrintf(&g_Log, "Initializing flames...\n");
    SetupFlames(m_FlamesSmall, "Flamesmall", "Flames.Small.");
    SetupFlames(m_FlamesBig, "Flamebig", "Flames.Big.");
    LogPrintf(&g_Log, "Initializing flames completed...\n");

    LogPrintf(&g_Log, "Init sounds\n");
    InitSounds();
    return S_OK;
}

void CTorvellaApp::SwitchOffBumpMaps(const std::vector<Object*>& objects)
{
    for (Object* pObject : objects)
    {
        if (pObject->GetType() != ObjectType::GeomObject)
            continue;
        auto* pGeom = static_cast<GeomObject*>(pObject);
        for (size_t i = 0; i < pGeom->GetMeshCount(); ++i)
        {
            Material* pMaterial = pGeom->GetMesh(static_cast<unsigned>(i))->GetMaterial();
            // Clearing the slot marks the material dirty: its effect is chosen
            // again without the bump map before its next draw.
            if (pMaterial && pMaterial->IsMapPresent(MapId::Bump))
                pMaterial->SetMapPresent(MapId::Bump, false);
        }
    }
}

void CTorvellaApp::SetupStyleObjects()
{
    m_LavaGlow.SetupMapAnimation(*m_pMainScene, m_TuningControl);

    const int nStyle = GetIntSetting("TorvellaStyle");
    m_DrawList.clear();
    auto add = [this](Object* pObject) {
        if (pObject)
            m_DrawList.push_back({pObject, pObject->GetWorldMatrix()._42});
    };
    for (const char* pszName : {"Carbons01", "Carbons_lava01", "Log04", "Log_lava04"})
        add(m_pMainScene->GetObject(pszName, 3));
    add(m_pPartsScene->GetObject(FormatString("Back%.2i", nStyle + 1), 3));
    for (const char* pszName : {"Log01", "Log_lava01", "Log02", "Log_lava02", "Log03", "Log_lava03"})
        add(m_pMainScene->GetObject(pszName, 3));
    if (m_Markers.empty())
        for (const char* pszName : kMarkerNames)
            m_Markers.push_back(new GeomObject(pszName));
    for (GeomObject* pMarker : m_Markers)
        add(pMarker);
    const Scene::ObjectMap& objects = m_pMainScene->GetObjectMap();
    for (int i = 1; i <= 50; ++i)
    {
        auto found = objects.find(FormatString("Flamebig%02i", i));
        if (found != objects.end())
            add(found->second);
    }
    for (int i = 1; i <= 59; ++i)
    {
        auto found = objects.find(FormatString("Flamesmall%02i", i));
        if (found != objects.end())
            add(found->second);
    }
}

void CTorvellaApp::UpdateParticles(float delta)
{
    if (m_pSmokeColumns)
        m_pSmokeColumns->Update(delta);
}
