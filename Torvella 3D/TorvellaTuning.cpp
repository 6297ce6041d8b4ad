// Edits made on the tuning panel while the hearth burns: each reaches the
// object that uses it at once.
#include "TorvellaApp.h"

#include "FlameGroup.h"
#include "ParticleSystem.h"

#include "Engine/TextureMixer.h"

namespace
{
// The first characters of the name (all of it when shorter) equal the text.
bool StartsWith(const std::string& name, const std::string& text)
{
    return name.compare(0, text.size(), text) == 0;
}
} // namespace

void CTorvellaApp::OnTuningChanged(const std::string& name, const float& /*value*/)
{
    TuningControl& tuning = m_TuningControl;
    // The first matching prefix wins; the order keeps "Flames.Small" apart
    // from "Flames.Big" and the smoke prefixes apart from each other.
    if (StartsWith(name, "Flames.Small"))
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
    else if (StartsWith(name, "Particles.Fire1"))
    {
        if (m_pEmitter1)
            ApplyFireTuning(true);
    }
    else if (StartsWith(name, "Particles.Crack"))
    {
        for (ParticleSystem* pCracks : {m_pCracks01, m_pCracks02, m_pCracks03})
            if (pCracks)
                ApplyCrackTuning(*pCracks);
    }
}

void CTorvellaApp::ApplyFireTuning(bool bStartPosition)
{
    TuningControl& tuning = m_TuningControl;
    const std::string fire = "Particles.Fire1.";
    ParticleSystem& emitter = *m_pEmitter1;
    if (bStartPosition)
        emitter.SetStartPos(tuning.GetValue(fire + "StartPosX"), tuning.GetValue(fire + "StartPosY"),
                            tuning.GetValue(fire + "StartPosZ"));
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
