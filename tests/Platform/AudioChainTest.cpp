// A generated tone played through DirectSound must arrive in the run's audio
// capture file (32-bit float stereo at 48 kHz) at its own pitch.
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <dsound.h>

#include <cmath>

namespace
{
const DWORD kRate = 44100;
const double kToneHz = 1000.0;
const double kPi = 3.14159265358979323846;

TEST(AudioChainTest, PlayedToneReachesCaptureFile)
{
    ASSERT_FALSE(TestEnv::AudioCaptureFile().empty()) << "the test environment names no capture file";
    DeleteFileA(TestEnv::AudioCaptureFile().c_str());

    IDirectSound8* pDS = nullptr;
    HRESULT hr = DirectSoundCreate8(nullptr, &pDS, nullptr);
    ASSERT_EQ(hr, DS_OK) << "DirectSoundCreate8 failed: 0x" << std::hex << hr;
    ASSERT_EQ(pDS->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);

    WAVEFORMATEX wf = {};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 1;
    wf.nSamplesPerSec = kRate;
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = 2;
    wf.nAvgBytesPerSec = kRate * 2;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = kRate * 2; // one second
    desc.lpwfxFormat = &wf;
    IDirectSoundBuffer* pBuffer = nullptr;
    ASSERT_EQ(pDS->CreateSoundBuffer(&desc, &pBuffer, nullptr), DS_OK);

    void* pData = nullptr;
    DWORD dwBytes = 0;
    ASSERT_EQ(pBuffer->Lock(0, desc.dwBufferBytes, &pData, &dwBytes, nullptr, nullptr, 0), DS_OK);
    short* pSamples = static_cast<short*>(pData);
    for (DWORD i = 0; i < dwBytes / 2; ++i)
        pSamples[i] = static_cast<short>(16000.0 * std::sin(2.0 * kPi * kToneHz * i / kRate));
    pBuffer->Unlock(pData, dwBytes, nullptr, 0);

    ASSERT_EQ(pBuffer->Play(0, 0, 0), DS_OK);
    // The buffer plays once (one second); the deadlines only end a run that
    // hangs.
    DWORD dwStatus = DSBSTATUS_PLAYING;
    for (const DWORD dwStart = GetTickCount(); (dwStatus & DSBSTATUS_PLAYING) && GetTickCount() - dwStart < 20000;)
    {
        Sleep(10);
        pBuffer->GetStatus(&dwStatus);
    }
    EXPECT_FALSE(dwStatus & DSBSTATUS_PLAYING) << "the one-second buffer was still playing after 20 s";
    pBuffer->Release();
    pDS->Release();

    // The sink writes what was played some time later: wait for the tone.
    auto loudSamples = [](const std::vector<float>& samples) {
        size_t nLoud = 0;
        for (size_t i = 0; i + 1 < samples.size(); i += 2)
            if (std::fabs(samples[i]) > 1e-4f || nLoud > 0)
                ++nLoud;
        return nLoud;
    };
    std::vector<float> samples =
        TestEnv::WaitForAudioCapture([&](const std::vector<float>& s) { return loudSamples(s) > 24000; });
    // Left channel of the loud part: at least half a second of the tone.
    std::vector<float> left;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        if (std::fabs(samples[i]) > 1e-4f || !left.empty())
            left.push_back(samples[i]);
    ASSERT_GT(left.size(), 24000u) << "only " << samples.size() << " samples captured";

    size_t crossings = 0;
    double sumSquares = 0.0;
    const size_t count = 24000; // half a second at 48 kHz
    for (size_t i = 1; i < count; ++i)
    {
        if ((left[i - 1] < 0.0f) != (left[i] < 0.0f))
            ++crossings;
        sumSquares += left[i] * left[i];
    }
    double measuredHz = crossings / 2.0 / 0.5;
    EXPECT_NEAR(measuredHz, kToneHz, kToneHz * 0.03);
    double rms = std::sqrt(sumSquares / count);
    EXPECT_NEAR(rms, 16000.0 / 32768.0 / std::sqrt(2.0), 0.1);
}
} // namespace
