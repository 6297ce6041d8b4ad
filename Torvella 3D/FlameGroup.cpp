/*
 * Keeps a fire going by starting flames at random and fading each one in, holding it and fading it
 * out. A burn borrows a material clone from the group's free pool, because opacity and frame rate
 * are set on the material, and the clone returns when the burn ends. CollectFlames has to come
 * before SetFlameCount, which limits its numbers by the flames found and fills the pool from the
 * materials found. Update then starts flames and advances them, keeping the active count in step
 * with the flames that burn.
 */
#include "FlameGroup.h"

#include "Engine/GeomObject.h"
#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/Noise.h"
#include "Engine/NoiseModifiers.h"
#include "Engine/Random.h"
#include "Engine/TexMap.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

namespace
{
// Every start takes the next seed, counted over both groups, so no two burns
// breathe in step.
unsigned s_FlameSeedCounter = 0;

// Does nothing for a null material or one without a diffuse alpha map.
void SetOpacity(Material* pMaterial, unsigned char opacity)
{
    if (DiffuseAlphaMap* pMap = pMaterial ? pMaterial->GetDiffuseAlphaMap() : nullptr)
        pMap->SetOpacity(opacity);
}
} // namespace

// The local matrix is saved here and each later scale is applied to this copy, so scales do not
// multiply up from frame to frame.
Flame::Flame(GeomObject* pObject) : m_pObject(pObject), m_BaseMatrix(pObject->GetLocalMatrix())
{
    pObject->SetVisible(false, true);
    // The blend adds the flame's colour, weighted by its alpha, to what is behind it, so opacity 0
    // adds nothing. Without depth writes, overlapping flames do not cut each other off.
    pObject->SetZWrite(FALSE);
    pObject->SetSourceBlend(D3DBLEND_SRCALPHA);
    pObject->SetDestBlend(D3DBLEND_ONE);
    // Owned by this flame and deleted in its destructor; the group tunes it through GetRotation.
    m_pRotation = new CNoiseRotation;
    pObject->AddModifier(m_pRotation);
}

Flame::~Flame()
{
    delete m_pRotation;
}

void Flame::Start(unsigned frameRate, Material* pMaterial, float showTime, float hideTime, float lifeTime,
                  float noiseAmplitude, float noiseFrequency, float startScale)
{
    // The seed is added to the noise's time coordinate in Update, so successive burns begin 100
    // apart along it.
    s_FlameSeedCounter += 100;
    m_Seed = s_FlameSeedCounter;
    m_fStartScale = startScale;
    m_fScaleNoiseAmplitude = noiseAmplitude;
    m_fScaleNoiseFrequency = noiseFrequency;
    m_fShowTime = showTime;
    m_fHideTime = hideTime;
    m_fLifeTime = lifeTime;
    // StartOne has to ask IsFirstStart before it calls Start.
    m_bFirstStart = false;
    m_pMaterial = pMaterial;
    if (m_pObject->GetMeshCount() > 0)
        m_pObject->GetMesh(0)->SetMaterial(pMaterial);
    if (pMaterial)
        pMaterial->SetMapFrameRate(frameRate, MapId::DiffuseAlpha);
    // Cleared before the object is shown, so that no opacity left on the clone can appear.
    SetOpacity(pMaterial, 0);
    m_bActive = true;
    m_pObject->SetVisible(true, true);
    m_fElapsed = 0.0f;
}

// Returns false in the one call that ends a burn and true otherwise, also for a flame that is out.
// The group counts on this to take each clone back once.
bool Flame::Update(float delta)
{
    m_fElapsed += delta;
    if (!m_bActive)
        return true;

    // With show 2, life 5 and hide 4, the intensity is 0.5 at 1 second, 1 at 4 seconds and 0.5
    // again at 9; at 11 the flame goes out.
    const float s = m_fShowTime;
    const float l = m_fLifeTime;
    const float h = m_fHideTime;
    // A phase of no length is skipped: its comparison never holds, so
    // nothing is divided by it.
    if (m_fElapsed < s)
        m_fIntensity = m_fElapsed / s;
    else if (m_fElapsed < s + l)
        m_fIntensity = 1.0f;
    else if (m_fElapsed < s + l + h)
        m_fIntensity = 1.0f - (m_fElapsed - s - l) / h;
    else
    {
        // The material pointer is kept, since the group fetches it after this returns false.
        m_bActive = false;
        m_pObject->SetVisible(false, true);
        return false;
    }
    // Keeps the opacity below within a byte's range.
    m_fIntensity = std::min(1.0f, std::max(0.0f, m_fIntensity));

    const float noise = PerlinNoise(0.0f, 0.0f, m_fScaleNoiseFrequency * m_fElapsed + static_cast<float>(m_Seed));
    // A start scale of 0.4 at intensity 0.5 gives 0.7, and noise of 0.2 with amplitude 0.5 lifts
    // it to 0.8. The lower limit of 0 stops strong negative noise from turning the flame inside
    // out.
    const float scale =
        std::max(0.0f, noise * m_fScaleNoiseAmplitude + m_fStartScale + (1.0f - m_fStartScale) * m_fIntensity);
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, scale, scale, scale);
    // With row vectors the left matrix applies first, so the flame grows about its own origin
    // before the base matrix places it.
    m_pObject->SetLocalMatrix(scaling * m_BaseMatrix);
    SetOpacity(m_pMaterial, static_cast<unsigned char>(m_fIntensity * 255.0f));
    return true;
}

FlameGroup::FlameGroup() = default;

FlameGroup::~FlameGroup()
{
    // The flames belong to the group. The clones are freed by the map that owns them, and the
    // source materials are left alone.
    for (Flame* pFlame : m_Flames)
        delete pFlame;
}

void FlameGroup::CollectFlames(const std::vector<Object*>& objects, const std::string& objectPattern,
                               const std::vector<Material*>& materials, const std::string& materialPattern)
{
    // A pattern has to match the whole name, and a malformed one throws std::regex_error. Both
    // lists are appended to, so a second call adds to the first.
    const std::regex objectExpression(objectPattern);
    for (Object* pObject : objects)
    {
        GeomObject* pGeom = dynamic_cast<GeomObject*>(pObject);
        if (pGeom && std::regex_match(pGeom->GetName(), objectExpression))
            m_Flames.push_back(new Flame(pGeom));
    }
    const std::regex materialExpression(materialPattern);
    for (Material* pMaterial : materials)
        if (pMaterial && std::regex_match(pMaterial->GetName(), materialExpression))
            m_SourceMaterials.push_back(pMaterial);
}

void FlameGroup::SetFrameRateRange(unsigned minimum, unsigned maximum)
{
    m_FrameRateRange[0] = static_cast<float>(minimum);
    m_FrameRateRange[1] = static_cast<float>(maximum);
    // The tuning dispatch calls this again with the whole range on every
    // change; adding the rates again each time would only grow the list.
    m_FrameRates = LeastUsedRandomSelector<unsigned>();
    // The test comes after the add, so a maximum at the top of the unsigned range cannot loop for
    // ever. A range of 20 to 22 adds three rates; a minimum above the maximum adds just the
    // minimum.
    for (unsigned rate = minimum;; ++rate)
    {
        m_FrameRates.Add(rate);
        if (rate >= maximum)
            break;
    }
}

void FlameGroup::SetFlameCount(int minimum, int maximum)
{
    const unsigned flames = static_cast<unsigned>(m_Flames.size());
    // A negative number becomes huge in this cast, so it is warned about too and then raised to 0.
    if (static_cast<unsigned>(maximum) > flames)
        LogPrintf(&g_Log, "WARNING: MaxNum > m_Flames.size()\n");
    if (static_cast<unsigned>(minimum) > flames)
        LogPrintf(&g_Log, "WARNING: MinNum > m_Flames.size()\n");
    // More flames than there are cannot burn; a start would have none to take.
    MinNum = std::min(std::max(minimum, 0), static_cast<int>(flames));
    MaxNum = std::min(std::max(maximum, 0), static_cast<int>(flames));

    // A clone is made once per name and kept: meshes of flames that went out
    // still point at theirs, and the tuning dispatch calls this on every
    // change. Clones that burning flames hold return when those go out.
    m_FreePool.clear();
    // Makes MaxNum clones of each source, so two sources with MaxNum 3 give six.
    for (Material* pSource : m_SourceMaterials)
        for (int i = 0; i < MaxNum; ++i)
        {
            const std::string name = pSource->GetName() + " new " + std::to_string(i);
            std::unique_ptr<Material>& pClone = m_Clones[name];
            if (!pClone)
                pClone.reset(new Material(*pSource, name));
            else if (IsHeld(pClone.get()))
                continue;
            m_FreePool.push_back(pClone.get());
        }
}

bool FlameGroup::IsHeld(const Material* pMaterial) const
{
    // A flame that is out still points at its last material, so only active ones count as holders.
    for (const Flame* pFlame : m_Flames)
        if (pFlame->IsActive() && pFlame->GetMaterial() == pMaterial)
            return true;
    return false;
}

void FlameGroup::SetRotationNoise(float frequency, float scale, float seed, float amplitudeX, float amplitudeY,
                                  float amplitudeZ)
{
    // Flames that are out get the values too, so a later start needs no rotation set-up. Flames
    // collected after this call do not.
    for (Flame* pFlame : m_Flames)
    {
        CNoiseRotation* pRotation = pFlame->GetRotation();
        pRotation->SetFrequency(frequency);
        pRotation->SetScale(scale);
        pRotation->SetSeed(seed);
        pRotation->SetAmplitude3(amplitudeX, amplitudeY, amplitudeZ);
    }
}

void FlameGroup::StartOne()
{
    // Relies on m_ActiveCount matching the flames that burn; the pick is drawn from the rest.
    const int outCount = static_cast<int>(m_Flames.size()) - m_ActiveCount;
    if (outCount <= 0 || m_FreePool.empty())
        return;
    const int pick = std::rand() % outCount;
    Flame* pFlame = nullptr;
    int seen = 0;
    // The counter moves on only for flames that are out. If the first and third of four burn, pick
    // 1 takes the fourth.
    for (Flame* pCandidate : m_Flames)
        if (!pCandidate->IsActive() && seen++ == pick)
        {
            pFlame = pCandidate;
            break;
        }
    if (!pFlame)
        return;
    const size_t index = static_cast<size_t>(std::rand()) % m_FreePool.size();
    Material* pMaterial = m_FreePool[index];
    // Taken out of the pool so that no other flame can fade the same clone.
    m_FreePool.erase(m_FreePool.begin() + static_cast<std::ptrdiff_t>(index));
    const unsigned frameRate = m_FrameRates.Next();
    // The first burn of each flame may be short, so that the fire of the
    // first frames is already staggered.
    const float lifeTime =
        pFlame->IsFirstStart() ? RandomFloat(0.0f, LifeTimeMax) : RandomFloat(LifeTimeMin, LifeTimeMax);
    const float hideTime = RandomFloat(HideTimeMin, HideTimeMax);
    const float showTime = RandomFloat(ShowTimeMin, ShowTimeMax);
    pFlame->Start(frameRate, pMaterial, showTime, hideTime, lifeTime, ScalingNoiseAmplitude, ScalingNoiseFrequency,
                  StartScale);
    ++m_ActiveCount;
}

void FlameGroup::Update(float delta)
{
    // From nothing, MinNum flames start at once and the next test adds at most one per update.
    // With MinNum 3, MaxNum 6 and enough clones, successive updates reach 4, 5 and 6 flames.
    if (m_ActiveCount == 0)
        for (int i = 0; i < MinNum; ++i)
            StartOne();
    // Lowering MaxNum puts out no burning flame; starts just pause until enough have ended.
    if (m_ActiveCount < MaxNum)
        StartOne();
    // Flames started above are advanced by this delta too. A clone returned here can be taken
    // again from the next update on.
    for (Flame* pFlame : m_Flames)
        if (!pFlame->Update(delta))
        {
            --m_ActiveCount;
            m_FreePool.push_back(pFlame->GetMaterial());
        }
}
