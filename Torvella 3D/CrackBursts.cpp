// Now and then a log cracks: three channels, each on its own clock, throw a
// handful of sparks out of one of the hearth's crack places, with a crackle
// heard from there.
#include "TorvellaApp.h"

#include "ParticleSystem.h"

#include "Engine/Camera.h"
#include "Engine/Random.h"
#include "Engine/Scene.h"
#include "Engine/SceneObject.h"
#include "Engine/StringUtils.h"

namespace
{
const int kChannels = 3;
} // namespace

void CTorvellaApp::UpdateCracks()
{
    TuningControl& tuning = m_TuningControl;
    auto drawThreshold = [&tuning](int nChannel) {
        const std::string prefix = FormatString("Cracks.%i.", nChannel);
        return RandomFloat(tuning.GetValue(prefix + "TimeMin"), tuning.GetValue(prefix + "TimeMax"));
    };
    if (!m_bCrackThresholdsDrawn)
    {
        m_bCrackThresholdsDrawn = true;
        for (int i = 0; i < kChannels; ++i)
            m_CrackThresholds[i] = drawThreshold(i + 1);
    }

    Camera* pCamera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
    CLocalTimer* clocks[kChannels] = {&m_CrackTimer1, &m_CrackTimer2, &m_CrackTimer3};
    ParticleSystem* systems[kChannels] = {m_pCracks01, m_pCracks02, m_pCracks03};
    for (int i = 0; i < kChannels; ++i)
    {
        if (!(clocks[i]->GetTime() > m_CrackThresholds[i]))
            continue;
        m_CrackThresholds[i] = drawThreshold(i + 1);
        // Without any place (a scene without its dummies) the sparks fly from
        // where the channel burst last.
        Object* pPlace = m_PositionPool.Next();
        D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
        if (pPlace)
        {
            const D3DXMATRIX& world = pPlace->GetWorldMatrix();
            position = D3DXVECTOR3(world._41, world._42, world._43);
            if (systems[i])
                systems[i]->SetEmitterTransform(world);
        }
        const int nSparks = static_cast<int>(RandomFloat(tuning.GetValue("Particles.Crack.NumParticlesMin"),
                                                         tuning.GetValue("Particles.Crack.NumParticlesMax")));
        if (systems[i])
        {
            systems[i]->SetMaxParticles(nSparks > 0 ? static_cast<unsigned>(nSparks) : 0u);
            systems[i]->SetPendingParticles(nSparks);
            // The sparks of the channel's last burst vanish.
            systems[i]->Reset();
        }
        clocks[i]->SetTime(0.0f);
        if (m_bSoundsLoaded)
        {
            SoundObject* pCrackle = m_CrackleSoundPool.Next();
            if (pCrackle)
            {
                pCrackle->SetPosition(position);
                pCrackle->PlayBuffer(false);
                if (m_SoundTimeline.IsOpen() && pPlace && pCamera)
                    m_SoundTimeline.WriteBurst(m_AppTimer.GetTime(), m_pFireLoopSound, i + 1, *pCrackle, *pPlace,
                                               pCamera->GetViewMatrix());
            }
        }
    }

    const float fDelta = static_cast<float>(m_AppTimer.GetDelta());
    for (ParticleSystem* pSystem : systems)
        if (pSystem)
            pSystem->Update(fDelta);
}
