// The loading screen that stands while the scene and the sounds load (the
// logo, a thin progress line, the percentage and the hotkey list), and the
// same hotkey list over the running scene on F1.
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "D3DApplication/Shell/ShellTexts.h"
#include "D3DApplication/Shell/TimedMessages.h"

#include "Engine/DXUtil.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/RenderToTexture.h"

#include <dxerr9.h>
#include <mmsystem.h>

namespace
{
// Layout of the loading screen in 800x600 units.
const float kLayoutWidth = 800.0f;
const float kLayoutHeight = 600.0f;
const float kLogoBottomLimit = 450.0f;
const float kTextX = 400.0f, kTextY = 470.0f;
const float kLineLeft = 330.0f, kLineTop = 499.0f, kLineLength = 140.0f;
// The line's thickness, as a share of the back buffer's height.
const float kLineThickness = 0.002f;
// The logo's pixels are drawn at their size on a 1080-line (or 1920-column)
// screen.
const float kLogoDesignHeight = 1080.0f, kLogoDesignWidth = 1920.0f;
const int kHelpX = 37, kHelpY = 645, kHelpStep = 15;
const float kMinFrameInterval = 0.05f;
const int kLogoResourceId = 103;

const float kHelpDuration = 7.0f;
const float kHelpLineDelay = 0.1f;
const float kHelpLineShorter = 0.25f;

BYTE ColourByte(float c)
{
    if (c >= 1.0f)
        return 255;
    if (c <= 0.0f)
        return 0;
    return static_cast<BYTE>(c * 255.0f + 0.5f);
}

// Blue, green, then red, each created with its default when missing.
D3DCOLOR ReadColour(TuningControl& tuning, const std::string& prefix, float fDefault)
{
    const BYTE b = ColourByte(tuning.GetValue(prefix + ".B", fDefault));
    const BYTE g = ColourByte(tuning.GetValue(prefix + ".G", fDefault));
    const BYTE r = ColourByte(tuning.GetValue(prefix + ".R", fDefault));
    return D3DCOLOR_ARGB(255, r, g, b);
}

D3DXCOLOR ToColour(D3DCOLOR colour)
{
    return D3DXCOLOR(static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>(colour & 0xFF) / 255.0f,
                     static_cast<float>(colour >> 24) / 255.0f);
}

// The percentage into a translated text: its one integer conversion ("%i",
// "%d", with or without a precision) takes the number and "%%" becomes "%".
// The translation comes from a table, so nothing else in it is read as a
// conversion.
std::string FormatPercent(const std::string& format, int nPercent)
{
    std::string text;
    bool bNumberPlaced = false;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
        {
            text += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%')
        {
            text += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && (format[j] == '.' || (format[j] >= '0' && format[j] <= '9')))
            ++j;
        if (!bNumberPlaced && j < format.size() && (format[j] == 'i' || format[j] == 'd'))
        {
            text += std::to_string(nPercent);
            bNumberPlaced = true;
            i = j;
            continue;
        }
        text += '%';
    }
    return text;
}

struct LineVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};

void DrawQuad(float left, float top, float right, float bottom, D3DCOLOR colour)
{
    const LineVertex vertices[4] = {{left, top, 0.0f, 1.0f, colour},
                                    {right, top, 0.0f, 1.0f, colour},
                                    {right, bottom, 0.0f, 1.0f, colour},
                                    {left, bottom, 0.0f, 1.0f, colour}};
    const WORD indices[6] = {0, 1, 2, 0, 2, 3};
    CDeviceStateManager::GetInstance()->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16,
                                                               vertices, sizeof(LineVertex));
}
} // namespace

void CScreensaverApp::OnLoadingProgress(int /*nItem*/, int /*nTotal*/)
{
    DrawLoadingScreen(1);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_CLOSE)
        {
            // The loader cannot be interrupted: the program ends here, giving
            // back the device, the window and the desktop.
            LogPrintf(&g_Log, "Closed while loading\n");
            m_bRenderActive = false;
            // A wallpaper run has replaced the desktop's wallpaper by now.
            TakeLeaveOfDesktop();
            ShutdownDevice();
            GetSystemPower().SetScreenSaverRunning(false);
            g_Log.Close();
            ExitProcess(0);
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void CScreensaverApp::DrawLoadingScreen(unsigned nSteps)
{
    if (!m_Loading.m_bColoursRead)
    {
        m_Loading.m_HelpColour = ReadColour(m_TuningControl, "LoadingColors.Help", 0.549f);
        m_Loading.m_TextColour = ReadColour(m_TuningControl, "LoadingColors.ProgressText", 0.431f);
        m_Loading.m_LineBackground = ReadColour(m_TuningControl, "LoadingColors.ProgressLineBackground", 0.549f);
        m_Loading.m_LineForeground = ReadColour(m_TuningControl, "LoadingColors.ProgressLineForeground", 1.0f);
        m_Loading.m_bColoursRead = true;
    }
    if (!m_pd3dDevice)
    {
        // Nothing to draw on yet; the steps still count.
        m_nLoadingStepsDone += nSteps;
        return;
    }
    HRESULT hr = m_pd3dDevice->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET)
    {
        LogPrintf(&g_Log, "DrawLoadingScreen: RestoreDeviceObjects\n");
        RestoreDeviceObjects();
    }
    else if (FAILED(hr))
    {
        LogPrintf(&g_Log, "DrawLoadingScreen FAILED: %s\n", DXGetErrorString9A(hr));
        return;
    }

    m_nLoadingStepsDone += nSteps;
    BYTE nPercent = 0;
    if (m_nLoadingStepsDone > m_nLoadingStepsExpected)
    {
        if (m_Loading.m_nLastPercent >= 100)
        {
            // The line is full: the logo is not needed again.
            if (m_Loading.m_pLogo)
                m_Loading.m_pLogo->Release();
            m_Loading.m_pLogo = nullptr;
            return;
        }
        nPercent = 100;
    }
    else if (m_nLoadingStepsExpected > 0)
    {
        nPercent = static_cast<BYTE>(static_cast<float>(m_nLoadingStepsDone) /
                                     static_cast<float>(m_nLoadingStepsExpected) * 100.0f);
    }

    const float fNow = static_cast<float>(timeGetTime()) / 1000.0f;
    if (m_Loading.m_fLastFrameTime < 0.0f)
        m_Loading.m_fLastFrameTime = fNow - 1.0f;
    const bool bDue = nPercent == 100 || (fNow - m_Loading.m_fLastFrameTime > kMinFrameInterval &&
                                          nPercent != m_Loading.m_nLastPercent && nPercent <= 100);
    if (!bDue)
        return;
    m_Loading.m_fLastFrameTime = fNow;
    m_Loading.m_nLastPercent = nPercent;
    DrawLoadingFrame(nPercent);
}

bool CScreensaverApp::DrawLoadingFrame(BYTE nPercent)
{
    RECT rcWindow = {};
    GetWindowRect(m_hMainWnd, &rcWindow);
    const float sx = static_cast<float>(rcWindow.right - rcWindow.left) / kLayoutWidth;
    const float sy = static_cast<float>(rcWindow.bottom - rcWindow.top) / kLayoutHeight;
    const float fBackWidth = static_cast<float>(m_PresentParams.BackBufferWidth);
    const float fBackHeight = static_cast<float>(m_PresentParams.BackBufferHeight);

    // The full line goes into the frame target, which the framework fades
    // from into the first frame of the scene. The others go where every
    // frame goes: in the overlay placement that is the wallpaper's texture,
    // which the presenter is handed.
    const bool bIntoTarget = nPercent == 100 && m_pSplash && m_pSplash->IsCreated() && SUCCEEDED(m_pSplash->Begin());
    if (!bIntoTarget && m_bWallpaperMode && m_bDesktopOutputReady && m_pWallpaperTarget)
        SetWallpaperTarget();

    if (!m_Loading.m_bLogoTried)
    {
        m_Loading.m_bLogoTried = true;
        CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
        D3DXIMAGE_INFO info = {};
        IDirect3DTexture9* pLogo = nullptr;
        if (FAILED(pStates->CreateTextureFromFileEx("logo.jpg", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                    D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr,
                                                    &pLogo)))
        {
            pLogo = nullptr;
            if (FAILED(pStates->CreateTextureFromResourceEx(
                    GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kLogoResourceId), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                    D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &pLogo)))
                pLogo = nullptr;
        }
        m_Loading.m_pLogo = pLogo;
        if (pLogo)
        {
            const float k = m_fSceneAspect > 1.0f ? fBackHeight / kLogoDesignHeight : fBackWidth / kLogoDesignWidth;
            const LONG w = static_cast<LONG>(static_cast<float>(info.Width) * k);
            const LONG h = static_cast<LONG>(static_cast<float>(info.Height) * k);
            RECT& rc = m_Loading.m_rcLogo;
            rc.left = static_cast<LONG>((fBackWidth - static_cast<float>(w)) * 0.5f);
            rc.right = rc.left + w;
            rc.top = static_cast<LONG>((fBackHeight - static_cast<float>(h)) * 0.5f);
            rc.bottom = rc.top + h;
            const float fLimit = sy * kLogoBottomLimit;
            if (static_cast<float>(rc.bottom) > fLimit)
            {
                rc.bottom = static_cast<LONG>(fLimit);
                rc.top = rc.bottom - h;
            }
        }
    }

    CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
    pStates->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    pStates->CommitStates();
    if (FAILED(m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f,
                                   0)))
        m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
    // The alpha channel keeps the black of the clear from here on.
    pStates->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
    m_pd3dDevice->BeginScene();

    if (m_Loading.m_pLogo)
        DXUtil::DrawTexturedRectAlpha(m_pd3dDevice, m_Loading.m_rcLogo, m_Loading.m_pLogo, 255, true, 0xFFFFFFFF);

    m_TextCache.Clear();
    const std::string text = FormatPercent(LocalizeText(ShellText::Loading), nPercent).substr(0, 1023);
    m_TextCache.AddTextAligned(text.c_str(), D3DXVECTOR2(sx * kTextX, sy * kTextY), D3DXVECTOR2(0.5f, 0.5f),
                               ToColour(m_Loading.m_TextColour), m_fFontScale * 1.5f);
    if (!m_bWallpaperMode)
        DrawHelp(m_Loading.m_HelpColour, kHelpX, kHelpY, kHelpStep);

    pStates->PushStates();
    DrawProgressLine(sx, sy, nPercent);
    DrawLoadingExtras();
    m_TextCache.Draw();
    m_pd3dDevice->EndScene();

    if (bIntoTarget)
        m_pSplash->End();
    else
        PresentFrame();
    pStates->PopStates();
    return true;
}

void CScreensaverApp::DrawProgressLine(float sx, float sy, BYTE nPercent)
{
    CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
    pStates->SetTexture(0, nullptr);
    pStates->SetTexture(1, nullptr);
    pStates->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    pStates->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pStates->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pStates->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pStates->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    pStates->SetVertexShader(nullptr);
    pStates->SetPixelShader(nullptr);

    const float fLeft = sx * kLineLeft;
    const float fTop = sy * kLineTop;
    const float fBottom = fTop + static_cast<float>(m_PresentParams.BackBufferHeight) * kLineThickness;
    DrawQuad(fLeft, fTop, sx * (kLineLeft + kLineLength), fBottom, m_Loading.m_LineBackground);
    DrawQuad(fLeft, fTop, fLeft + static_cast<float>(nPercent) / 100.0f * sx * kLineLength, fBottom,
             m_Loading.m_LineForeground);
}

void CScreensaverApp::DrawHelp(D3DCOLOR colour, int x, int y, int step)
{
    const float s = GetFontScale();
    const int nX = static_cast<int>(static_cast<float>(x) * m_fScaleX);
    const int nDescriptionX = static_cast<int>(m_fScaleX * 20.0f + static_cast<float>(nX));
    int nY = static_cast<int>(static_cast<float>(y) * m_fScaleY);
    const int nStep = static_cast<int>(static_cast<float>(step) * m_fScaleY + 2.0f * s);
    const D3DXCOLOR textColour = ToColour(colour);
    for (const HotkeyRecord& hotkey : m_Hotkeys)
    {
        if (hotkey.m_KeyText.empty() || hotkey.m_Description.empty())
            continue;
        m_TextCache.AddTextAligned(hotkey.m_KeyText.c_str(),
                                   D3DXVECTOR2(static_cast<float>(nX), static_cast<float>(nY)),
                                   D3DXVECTOR2(0.0f, 1.0f), textColour, m_fFontScale);
        m_TextCache.AddTextAligned(hotkey.m_Description.c_str(),
                                   D3DXVECTOR2(static_cast<float>(nDescriptionX), static_cast<float>(nY)),
                                   D3DXVECTOR2(0.0f, 1.0f), textColour, m_fFontScale);
        nY += nStep;
    }
}

int CScreensaverApp::GetTimedMessageAlpha()
{
    const auto& messages = TimedMessages::GetInstance()->GetMessages();
    return messages.empty() ? 0 : messages.front().m_nOpacity;
}

void CScreensaverApp::ShowHotkeyHelp()
{
    if (!m_pHelpTimer)
        m_pHelpTimer = std::make_unique<CLocalTimer>(1.0f, 0.0, GetGlobalTimer());
    TimedMessages* pMessages = TimedMessages::GetInstance();
    const float t = static_cast<float>(m_pHelpTimer->GetTime());
    if (m_bHelpFirstTime || t > kHelpDuration)
    {
        const float s = GetFontScale();
        const int nX = static_cast<int>(m_fScaleX * 37.0f);
        const int nDescriptionX = static_cast<int>(m_fScaleX * 20.0f + static_cast<float>(nX));
        int nY = static_cast<int>(static_cast<float>(m_nHelpTop + 100) * m_fScaleY);
        const int nStep = static_cast<int>(m_fScaleY * 15.0f + 2.0f * s);
        auto channel = [this](const char* pszName) {
            return static_cast<float>(static_cast<int>(m_TuningControl.GetValue(pszName)) & 0xFF) / 255.0f;
        };
        const D3DXCOLOR colour(channel("LogoColorR"), channel("LogoColorG"), channel("LogoColorB"), 1.0f);
        float fDelay = 0.0f;
        float fDuration = kHelpDuration;
        for (const HotkeyRecord& hotkey : m_Hotkeys)
        {
            if (hotkey.m_KeyText.empty() || hotkey.m_Description.empty())
                continue;
            pMessages->Add(hotkey.m_KeyText, static_cast<float>(nX), static_cast<float>(nY), colour, m_fFontScale,
                           fDelay, fDuration);
            pMessages->Add(hotkey.m_Description, static_cast<float>(nDescriptionX), static_cast<float>(nY), colour,
                           m_fFontScale, fDelay, fDuration);
            nY += nStep;
            fDelay += kHelpLineDelay;
            fDuration -= kHelpLineShorter;
        }
        m_fHelpDelay = fDelay;
        m_fHelpDuration = fDuration;
        m_bHelpFirstTime = false;
        m_pHelpTimer->SetTime(0.0f);
        return;
    }
    // The list is still up: a second F1 fades it out at once.
    const float fi = pMessages->GetFadeIn();
    const float fo = pMessages->GetFadeOut();
    const float D = m_fHelpDelay;
    const float L = m_fHelpDuration;
    if (t > fi + D && L + D - fo > t)
    {
        const float shift = L - (t - (fi + D)) - fo;
        pMessages->ShiftStartTimes(shift);
        m_pHelpTimer->SetTime(t + shift);
    }
}
