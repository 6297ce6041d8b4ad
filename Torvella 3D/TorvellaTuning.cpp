// Edits made on the tuning panel while the hearth burns: each reaches the
// object that uses it at once. A name's first part picks the object, and all
// of that object's numbers are applied again, whichever of them changed.
#include "TorvellaApp.h"

#include "FlameGroup.h"
#include "ParticleSystem.h"
#include "Smoke.h"
#include "SmokeColumns.h"

#include "Engine/GeomObject.h"
#include "Engine/Scene.h"
#include "Engine/TextureMixer.h"

namespace
{
// The first characters of the name (all of it when shorter) equal the text.
bool StartsWith(const std::string& name, const std::string& text)
{
    return name.compare(0, text.size(), text) == 0;
}

const char* const kFirePrefix = "Particles.Fire1.";
} // namespace

void CTorvellaApp::OnTuningChanged(const std::string& name, const float& /*value*/)
{
    TuningControl& tuning = m_TuningControl;
    // The first matching prefix wins, so "Debug.Console.x" redraws the labels
    // too and, with both smoke columns under one prefix, only the first
    // column is tuned again.
    if (StartsWith(name, "Debug"))
        ApplyDebugLabels();
    else if (StartsWith(name, "Flames.Small"))
        ApplyFlameTuning(m_FlamesSmall, "Flames.Small.");
    else if (StartsWith(name, "Flames.Big"))
        ApplyFlameTuning(m_FlamesBig, "Flames.Big.");
    else if (StartsWith(name, "Lava.MixerTex"))
    {
        if (m_pLavaTexMixer)
            m_pLavaTexMixer->SetScrollSpeeds(tuning.GetValue("Lava.MixerTex1AnimX"),
                                             tuning.GetValue("Lava.MixerTex1AnimY"),
                                             tuning.GetValue("Lava.MixerTex2AnimX"),
                                             tuning.GetValue("Lava.MixerTex2AnimY"));
    }
    else if (StartsWith(name, "Log_lava") || StartsWith(name, "Carbons_lava"))
    {
        // New scroll speeds and noise, with new noise phases, for all five
        // lava materials; a material the scene lacks is left out.
        if (m_pMainScene)
            m_LavaGlow.SetupMapAnimation(*m_pMainScene, tuning);
    }
    else if (StartsWith(name, "Particles.Fire1"))
    {
        if (m_pEmitter1)
            ApplyFireTuning(true);
    }
    else if (!m_Smoke1Prefix.empty() && StartsWith(name, m_Smoke1Prefix))
    {
        if (m_pSmoke1)
            CSmokeColumns::ApplyBlock(tuning, m_pSmoke1, m_Smoke1Prefix);
    }
    else if (!m_Smoke2Prefix.empty() && StartsWith(name, m_Smoke2Prefix))
    {
        if (m_pSmoke2)
            CSmokeColumns::ApplyBlock(tuning, m_pSmoke2, m_Smoke2Prefix);
    }
    else if (StartsWith(name, "Particles.Crack"))
    {
        for (ParticleSystem* pCracks : {m_pCracks01, m_pCracks02, m_pCracks03})
            if (pCracks)
                ApplyCrackTuning(*pCracks);
    }
}

void CTorvellaApp::ApplyDebugLabels()
{
    if (!m_pMainScene)
        return;
    const bool bLabels = m_TuningControl.GetValue("Debug.DrawLabels") > 0.0f;
    // Axis lines and the name label; the object's other debug drawing stays.
    const DWORD dwFlags = GeomObject::DebugAxes | GeomObject::DebugLabel;
    m_pMainScene->ForEachObject(".*", [bLabels, dwFlags](Object* pObject) {
        if (pObject->GetType() != ObjectType::GeomObject)
            return;
        auto* pGeom = static_cast<GeomObject*>(pObject);
        if (bLabels)
            pGeom->SetDebugFlags(dwFlags);
        else
            pGeom->ClearDebugFlags(dwFlags);
    });
}

void CTorvellaApp::ApplyFireTuning(bool bStartPosition)
{
    TuningControl& tuning = m_TuningControl;
    const std::string fire = kFirePrefix;
    ParticleSystem& emitter = *m_pEmitter1;
    // The embers rise from the scene's spark dummy. The control file may
    // still name a start position of its own; without one an edit of any
    // other number must not move the embers to the world's origin.
    if (bStartPosition && (tuning.HasParameter(fire + "StartPosX") || tuning.HasParameter(fire + "StartPosY") ||
                           tuning.HasParameter(fire + "StartPosZ")))
    {
        const float zeros[16] = {};
        emitter.SetEmitterTransform(D3DXMATRIX(zeros));
        emitter.SetStartPos(tuning.GetValue(fire + "StartPosX"), tuning.GetValue(fire + "StartPosY"),
                            tuning.GetValue(fire + "StartPosZ"));
    }
    emitter.SetStartVelocity(tuning.GetValue(fire + "StartVelX"), tuning.GetValue(fire + "StartVelY"),
                             tuning.GetValue(fire + "StartVelZ"));
    emitter.SetGravity(tuning.GetValue(fire + "GravityX"), tuning.GetValue(fire + "GravityY"),
                       tuning.GetValue(fire + "GravityZ"));
    emitter.SetNoiseLiveTime(tuning.GetValue(fire + "NoiseLiveTime"));
    emitter.SetTimes(tuning.GetValue(fire + "LiveTime"), tuning.GetValue(fire + "BirthTime"),
                     tuning.GetValue(fire + "HideTime"));
    emitter.SetReduceInTime(tuning.GetValue(fire + "ReduceinTime") > 0.0f);
    emitter.SetMaxParticles(ParticleSystem::CapacityFor(tuning.GetValue(fire + "ParticlesPerSecond"),
                                                        tuning.GetValue(fire + "LiveTime")));
    emitter.SetParticlesPerSecond(tuning.GetValue(fire + "ParticlesPerSecond"));
    emitter.SetParticleSize(tuning.GetValue(fire + "ParticleSize"));
    emitter.SetNoiseParticlesPerSecond(tuning.GetValue(fire + "NoiseParticlesPerSecond"));
    emitter.SetNoiseParticleSize(tuning.GetValue(fire + "NoiseParticleSize"));
    emitter.SetNoiseStartPos(tuning.GetValue(fire + "NoiseStartPosX"), tuning.GetValue(fire + "NoiseStartPosY"),
                             tuning.GetValue(fire + "NoiseStartPosZ"));
    emitter.SetNoiseStartVelocity(tuning.GetValue(fire + "NoiseStartVelX"), tuning.GetValue(fire + "NoiseStartVelY"),
                                  tuning.GetValue(fire + "NoiseStartVelZ"));
    emitter.SetPerlinNoise(tuning.GetValue(fire + "PerlinNoiseAmplitudeX"),
                           tuning.GetValue(fire + "PerlinNoiseAmplitudeY"),
                           tuning.GetValue(fire + "PerlinNoiseAmplitudeZ"), tuning.GetValue(fire + "PerlinNoiseFreqX"),
                           tuning.GetValue(fire + "PerlinNoiseFreqY"), tuning.GetValue(fire + "PerlinNoiseFreqZ"));
}
