/*
 * Schedules two smoke emitters over the places of a shared pool. Each Update advances the two
 * clocks, holding one back when its shrinking would overlap the other's change, then places a
 * column whose period has run out and ramps the lifetime of one that is opening or closing.
 * Placing reads a whole tuning block into the smoke, while ramping rereads only its time values.
 * The prefix strings belong to the caller and are rewritten at each placement.
 */
#include "SmokeColumns.h"

#include "Smoke.h"

#include "Engine/Log.h"
#include "Engine/Random.h"
#include "Engine/SceneLinks.h"
#include "Engine/SceneObject.h"
#include "Engine/StringUtils.h"
#include "Engine/TuningControl.h"

#include <cctype>
#include <cmath>

const char* const CSmokeColumns::FirstPrefix = "Particles.Sparkle1.";

CSmokeColumns::CSmokeColumns(TuningControl& tuning, CObjectScene* pScene,
                             LeastUsedRandomSelector<Object*>& positionPool, Smoke* pColumn1, Smoke* pColumn2,
                             std::string& prefix1, std::string& prefix2)
    : m_Tuning(tuning), m_pScene(pScene), m_PositionPool(positionPool), m_pColumns{pColumn1, pColumn2},
      m_pPrefixes{&prefix1, &prefix2}
{
}

void CSmokeColumns::FillPositionPool()
{
    if (!m_pScene)
        return;
    // The names run from Dummy_smoke01 to Dummy_smoke05; those the scene lacks are skipped.
    for (int i = 1; i <= 5; ++i)
        if (Object* pObject = m_pScene->FindObject(FormatString("Dummy_smoke%02i", i)))
            m_PositionPool.Add(pObject);
}

std::string CSmokeColumns::PrefixForPlace(const std::string& objectName)
{
    // Only some numbered blocks hold smoke: the others are all zero, and a
    // column tuned by one would stand empty for a whole period.
    if (!objectName.empty() && std::isdigit(static_cast<unsigned char>(objectName.back())))
    {
        // Only the last character counts: Dummy_smoke03 asks for the block "Particles.Sparkle3.".
        const std::string prefix = std::string("Particles.Sparkle") + objectName.back() + ".";
        const std::string rate = prefix + "ParticlesPerSecond";
        if (m_Tuning.HasParameter(rate) && m_Tuning.GetValue(rate) > 0.0f)
            return prefix;
    }
    return FirstPrefix;
}

void CSmokeColumns::Update(float delta)
{
    if (!m_bPoolFilled)
    {
        // Set before the attempt, so the scene is searched once even if it yields nothing; later
        // places must reach the pool from elsewhere.
        m_bPoolFilled = true;
        FillPositionPool();
    }
    Column& c1 = m_Columns[0];
    Column& c2 = m_Columns[1];
    // All four wishes are taken before either clock moves. With a change time of 4 and a period of
    // 20, a column opens while its time is below 4 and closes once it is past 16. The last opening
    // pass ramps with the advanced time, so its fraction reaches at least 1 and the lifetime does
    // not stay short.
    const bool wantsOpen1 = c1.m_fChangeTime > c1.m_fTime;
    const bool wantsClose1 = c1.m_fChangeTime > c1.m_fPeriodEnd - c1.m_fTime;
    const bool wantsOpen2 = c2.m_fChangeTime > c2.m_fTime;
    const bool wantsClose2 = c2.m_fChangeTime > c2.m_fPeriodEnd - c2.m_fTime;

    // A column that would start shrinking waits while the other changes.
    if (!((c2.m_bOpening || c2.m_bClosing) && wantsClose1))
    {
        // A waiting column's clock stands still, which lengthens its period instead of skipping
        // part of the shrinking. Its flags keep their values too.
        c1.m_fTime += delta;
        if (!c1.m_bFirstPeriod)
        {
            c1.m_bOpening = wantsOpen1;
            c1.m_bClosing = wantsClose1;
        }
    }
    // The first column's flags are already renewed here, so when both want to close in the same
    // pass, the first goes ahead and the second waits.
    if (!((c1.m_bClosing || c1.m_bOpening) && wantsClose2))
    {
        c2.m_fTime += delta;
        if (!c2.m_bFirstPeriod)
        {
            c2.m_bOpening = wantsOpen2;
            c2.m_bClosing = wantsClose2;
        }
    }

    for (int i = 0; i < 2; ++i)
    {
        Column& c = m_Columns[i];
        Smoke* pSmoke = m_pColumns[i];
        std::string& prefix = *m_pPrefixes[i];
        if (!pSmoke)
            continue;
        // The initial period end of -1 makes this true for both columns at once; with an empty
        // pool it stays true and placing is tried again each pass.
        if (c.m_fTime > c.m_fPeriodEnd)
            Place(c, pSmoke, prefix, i == 1);
        // The change time is the divisor below, and it is zero until a column has been placed.
        if (c.m_fChangeTime <= 0.0f)
            continue;
        if (c.m_bOpening)
            Ramp(pSmoke, prefix, c.m_fTime / c.m_fChangeTime);
        if (c.m_bClosing)
            Ramp(pSmoke, prefix, (c.m_fPeriodEnd - c.m_fTime) / c.m_fChangeTime);
    }
}

void CSmokeColumns::Place(Column& column, Smoke* pSmoke, std::string& prefix, bool bSecond)
{
    // Nothing to stand at yet: the column waits where it is (the pool may be
    // filled later) rather than reading a place that does not exist.
    if (m_PositionPool.IsEmpty())
        return;
    const float changeMin = m_Tuning.GetValue("Smoke.ChangeTimeMin");
    const float changeMax = m_Tuning.GetValue("Smoke.ChangeTimeMax");
    const float timeMin = m_Tuning.GetValue("Smoke.TimeMin");
    const float timeMax = m_Tuning.GetValue("Smoke.TimeMax");
    column.m_fChangeTime = RandomFloat(changeMin, changeMax);
    if (column.m_bFirstPeriod)
    {
        // A period is two change times, one to grow and one to shrink, plus a random stay: change
        // 4 and stay 12 make 20. The first stay may be as short as zero, later ones start at the
        // minimum.
        column.m_fPeriodEnd = 2.0f * column.m_fChangeTime + RandomFloat(0.0f, timeMax);
        column.m_bFirstPeriod = false;
    }
    else
        column.m_fPeriodEnd = 2.0f * column.m_fChangeTime + RandomFloat(timeMin, timeMax);

    Object* pPlace = m_PositionPool.Next();
    // Without a place the emitter keeps its old transform and the prefix falls back to
    // FirstPrefix. The first column reads FirstPrefix at every place.
    if (pPlace)
        pSmoke->SetEmitterTransform(pPlace->GetWorldMatrix());
    prefix = bSecond && pPlace ? PrefixForPlace(pPlace->GetName()) : std::string(FirstPrefix);
    ApplyBlock(m_Tuning, pSmoke, prefix);
    // Particles live in world space, so those born at the old place would otherwise linger there
    // after the emitter has moved.
    pSmoke->Reset();
    column.m_fTime = 0.0f;
}

void CSmokeColumns::ApplyBlock(TuningControl& tuning, Smoke* pSmoke, const std::string& prefix)
{
    auto value = [&](const char* pszName) { return tuning.GetValue(prefix + pszName); };
    pSmoke->SetStartVelocity(value("StartVelX"), value("StartVelY"), value("StartVelZ"));
    pSmoke->SetGravity(value("GravityX"), value("GravityY"), value("GravityZ"));
    // The block's full lifetime sizes the capacity, so the arrays also suffice once a ramp has
    // grown to full length. A rate of 20 and a lifetime of 2.5 give 50 particles.
    const float liveTime = ReadTimes(tuning, pSmoke, prefix, 1.0f);
    pSmoke->SetNoiseLiveTime(value("NoiseLiveTime"));
    const float rate = value("ParticlesPerSecond");
    pSmoke->SetMaxParticles(ParticleSystem::CapacityFor(rate, liveTime));
    pSmoke->SetParticlesPerSecond(rate);
    pSmoke->SetParticleSize(value("ParticleSize"));
    pSmoke->SetNoiseParticlesPerSecond(value("NoiseParticlesPerSecond"));
    pSmoke->SetNoiseParticleSize(value("NoiseParticleSize"));
    pSmoke->SetNoiseStartPos(value("NoiseStartPosX"), value("NoiseStartPosY"), value("NoiseStartPosZ"));
    pSmoke->SetNoiseStartVelocity(value("NoiseStartVelX"), value("NoiseStartVelY"), value("NoiseStartVelZ"));
    const float ax = value("PerlinNoiseAmplitudeX");
    const float ay = value("PerlinNoiseAmplitudeY");
    const float az = value("PerlinNoiseAmplitudeZ");
    const float fx = value("PerlinNoiseFreqX");
    const float fy = value("PerlinNoiseFreqY");
    const float fz = value("PerlinNoiseFreqZ");
    pSmoke->SetPerlinNoise(ax, ay, az, fx, fy, fz);
    const float angleMin = value("NoiseAngleVelMin");
    const float angleMax = value("NoiseAngleVelMax");
    pSmoke->SetAngleVelocityRange(angleMin, angleMax);
}

void CSmokeColumns::Ramp(Smoke* pSmoke, const std::string& prefix, float fraction)
{
    const float factor = m_Tuning.GetValue("Smoke.ChangeTimeFactor");
    // The factor is an exponent: halfway through, a factor of 2 gives a quarter of the lifetime
    // and 1 gives half. Negative fractions are cut to zero, since a fractional power of a negative
    // number is not a number.
    ReadTimes(m_Tuning, pSmoke, prefix, std::pow(fraction > 0.0f ? fraction : 0.0f, factor));
}

float CSmokeColumns::ReadTimes(TuningControl& tuning, Smoke* pSmoke, const std::string& prefix, float lifeFactor)
{
    const float reduce = tuning.GetValue(prefix + "ReduceinTime");
    const float hideTime = tuning.GetValue(prefix + "HideTime");
    const float birthTime = tuning.GetValue(prefix + "BirthTime");
    const float liveTime = tuning.GetValue(prefix + "LiveTime");
    // Only the lifetime is scaled; birth and hide times pass through unchanged. The unscaled
    // lifetime is returned for sizing the capacity.
    pSmoke->SetTimes(liveTime * lifeFactor, birthTime, hideTime);
    pSmoke->SetReduceInTime(reduce > 0.0f);
    return liveTime;
}
