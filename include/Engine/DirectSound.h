// The process's one DirectSound device, its primary buffer and 3D listener,
// and the one conversion between volume percent and hundredths of a decibel.
// Scene vectors are z-up, DirectSound's y-up: everything handed to or read
// from DirectSound has y and z exchanged.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <string>

extern IDirectSound8* g_pDS;
extern IDirectSoundBuffer* g_pDSBPrimary;
extern IDirectSound3DListener8* g_pDSListener;

// Opens the default device with the priority level for the window, creates
// the 3D primary buffer (44.1 kHz 16-bit stereo) and its listener, and logs
// the device's capabilities. A failure is logged and returned; what was made
// before it stays.
HRESULT InitDirectSound(HWND hWnd);
// Restores a muted primary's volume, releases primary, listener and device.
int FreeDirectSound();
IDirectSound8* GetDirectSound();

// DirectSoundEnumerate callback: logs each device.
BOOL CALLBACK SoundDeviceEnumCallback(LPGUID pGuid, LPCSTR pszDescription, LPCSTR pszModule, LPVOID pContext);
DSCAPS GetSoundDeviceBufferCaps();
std::string GetSoundDeviceSpeakerConfig();
// The capabilities taken when the device was opened (all zero before).
const DSCAPS& GetSoundDeviceCaps();

// Listener scale and rolloff; the value is kept even when the call fails, so
// the next SetListenerParameters applies it. E_FAIL without a listener.
HRESULT SetDistanceFactor(float fMetersPerUnit);
HRESULT SetRolloffFactor(float fRolloff);
float GetDistanceFactor();
// Vectors in scene axes.
HRESULT SetListenerParameters(const D3DVECTOR& position, const D3DVECTOR& velocity, const D3DVECTOR& front,
                              const D3DVECTOR& top, float fDopplerFactor);
// The listener position in scene axes as last set.
D3DVECTOR GetListenerPosition();
void TogglePrimaryMute();

// Percent 0..100 (values outside are clamped) to DirectSound volume:
// -10000 for 0, else 5000 * log10(p / 100) rounded.
int PercentToDSVolume(int nPercent);
int DSVolumeToPercent(int nVolume);

// The symbolic name of a DirectX result, for log texts.
const char* GetSoundErrorName(HRESULT hr);

// y and z exchanged: scene axes <-> DirectSound axes.
inline D3DVECTOR SwapSoundAxes(const D3DVECTOR& v)
{
    D3DVECTOR r;
    r.x = v.x;
    r.y = v.z;
    r.z = v.y;
    return r;
}
