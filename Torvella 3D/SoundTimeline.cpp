/*
 * Writes a text log of a run's sound, one line per frame or burst. Open comes first and writes the
 * clock line; until it succeeds, both write methods return without doing anything. Every line is
 * flushed as soon as it is complete.
 */
#include "SoundTimeline.h"

#include "Engine/DirectSound.h"
#include "Engine/SceneObject.h"
#include "Engine/SoundObject.h"

#include <cmath>

CSoundTimeline::~CSoundTimeline()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

bool CSoundTimeline::Open(const std::string& path, const SoundObject* pClock)
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_nFrames = 0;
    // Overwrites the closed handle even on failure, so neither the write methods nor the
    // destructor can touch the old file again.
    m_pFile = std::fopen(path.c_str(), "w");
    if (!m_pFile)
        return false;
    if (pClock)
        std::fprintf(m_pFile, "clock %s %.6f\n", pClock->GetName().c_str(), static_cast<double>(pClock->GetDuration()));
    else
        std::fprintf(m_pFile, "clock none 0\n");
    std::fflush(m_pFile);
    return true;
}

void CSoundTimeline::WriteFrame(double fSceneTime, SoundObject* pClock)
{
    if (!m_pFile)
        return;
    const float fPosition = pClock ? pClock->GetPlayPosition() : -1.0f;
    // This value stays in the line when there is no clock or the clock has no buffer.
    LONG lVolume = DSBVOLUME_MIN;
    if (pClock && pClock->GetBuffer())
        pClock->GetBuffer()->GetVolume(&lVolume);
    // Each line goes out at once: a run that ends badly still leaves what it
    // played.
    std::fprintf(m_pFile, "frame %u %.17g %.6f %ld\n", m_nFrames++, fSceneTime, static_cast<double>(fPosition),
                 static_cast<long>(lVolume));
    std::fflush(m_pFile);
}

void CSoundTimeline::WriteBurst(double fSceneTime, SoundObject* pClock, int nChannel, SoundObject& crackle,
                                const Object& place, const D3DXMATRIX& view)
{
    if (!m_pFile)
        return;
    const float fPosition = pClock ? pClock->GetPlayPosition() : -1.0f;
    const D3DXMATRIX& world = place.GetWorldMatrix();
    const D3DXVECTOR3 position(world._41, world._42, world._43);
    D3DXVECTOR3 seen;
    D3DXVec3TransformCoord(&seen, &position, &view);
    // In view space x points right and z ahead, so x = 1, z = 1 gives 45 degrees and x = -1, z = 1
    // gives -45; places behind the camera lie beyond 90 either way.
    const float fAzimuth = D3DXToDegree(std::atan2(seen.x, seen.z));

    DS3DBUFFER sound = {};
    crackle.GetObjectProperties(&sound);
    DS3DLISTENER listener = {};
    // DirectSound requires the size to be set before it fills the structure. Without a listener
    // the zeros are written.
    listener.dwSize = sizeof(DS3DLISTENER);
    if (g_pDSListener)
        g_pDSListener->GetAllParameters(&listener);
    auto vector = [this](const D3DVECTOR& v) {
        std::fprintf(m_pFile, " %.4f %.4f %.4f", static_cast<double>(v.x), static_cast<double>(v.y),
                     static_cast<double>(v.z));
    };
    std::fprintf(m_pFile, "burst %.17g %.6f %d %s %s %.4f", fSceneTime, static_cast<double>(fPosition), nChannel,
                 crackle.GetName().c_str(), place.GetName().c_str(), static_cast<double>(fAzimuth));
    // The four vectors add twelve numbers told apart by position alone, so their order is part of
    // the format.
    vector(sound.vPosition);
    vector(listener.vPosition);
    vector(listener.vOrientFront);
    vector(listener.vOrientTop);
    std::fprintf(m_pFile, "\n");
    std::fflush(m_pFile);
}
