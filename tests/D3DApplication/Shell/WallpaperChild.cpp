// A wallpaper run of the shell with an empty scene, started by the wallpaper
// tests with "/w" and any of:
//   --attach               the attach placement (composition reported on),
//                          into the desktop that DesktopShellHelper made;
//   --new-layout           with the desktop layout of Windows build 26100 on;
//   --overlay              the overlay placement (composition reported off),
//                          frames going to a recording presenter;
//   --sounds               a sound and a music track, both playing from the
//                          first frame on, as the hearth starts its own;
//   --close-while-loading  WM_CLOSE arrives while the scene loads;
//   --crash                the scene set-up crashes.
// The run keeps its files in its working folder: the scene set-up writes the
// desktop wallpaper it found to "loading-wallpaper.txt" before anything ends
// it, then draws one loading frame and writes how many pictures the overlay
// presenter was given by then to "loading-frames.txt"; the presenter writes
// the key colour it is given to "key.txt"; "tray.txt" stands for the
// notification area. Asked with WallpaperChildStateQuery, the run writes its
// state to "state.txt" (see DesktopTestSupport.h).
#include "D3DApplication/Framework/DesktopTestSupport.h"
#include "D3DApplication/Shell/ShellTestSupport.h"
#include "Harness/CrashGuard.h"

#include "Engine/MusicPlayer.h"
#include "Engine/SoundStream.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
const unsigned kSoundResource = 200;

std::vector<std::string> ReadLines(const char* pszPath)
{
    std::vector<std::string> lines;
    std::ifstream file(pszPath);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

void WriteLines(const char* pszPath, const std::vector<std::string>& lines)
{
    std::ofstream file(pszPath, std::ios::trunc);
    for (const std::string& line : lines)
        file << line << "\n";
}

// The real desktop's windows, with composition and the Windows build as the
// test says: Wine has none of them, and nothing here touches a real one. The
// notification area is the file "tray.txt": a line "icon <id> <tip>" per
// icon, and "balloon <text>" for the last balloon. The test empties it to
// stand for a shell that restarted and lost its icons.
class CTestDesktopShell : public IDesktopShell
{
public:
    bool m_bComposition = false;
    DWORD m_dwBuild = 0;
    HWND FindProgman() override { return m_Real.FindProgman(); }
    void SendProgmanMessage(HWND h, WPARAM w, LPARAM l) override { m_Real.SendProgmanMessage(h, w, l); }
    HWND FindWorkerWindowAfter(HWND h) override { return m_Real.FindWorkerWindowAfter(h); }
    HWND FindIconView(HWND h) override { return m_Real.FindIconView(h); }
    void HideWindow(HWND h) override { m_Real.HideWindow(h); }
    DWORD GetBuildNumber() override { return m_dwBuild ? m_dwBuild : m_Real.GetBuildNumber(); }
    bool IsWindows8OrLater() override { return m_Real.IsWindows8OrLater(); }
    DWORD GetTickCount() override { return m_Real.GetTickCount(); }
    void Sleep(DWORD ms) override { m_Real.Sleep(ms); }
    bool IsCompositionEnabled() override { return m_bComposition; }
    void EnableComposition(bool) override {}
    bool NotifyIcon(DWORD dwMessage, const NOTIFYICONDATAA& data) override
    {
        std::vector<std::string> lines = ReadLines("tray.txt");
        const std::string prefix = "icon " + std::to_string(data.uID) + " ";
        auto icon = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        const bool bShown = icon != lines.end();
        if (dwMessage == NIM_ADD && !bShown)
        {
            lines.push_back(prefix + data.szTip);
        }
        else if (dwMessage == NIM_DELETE && bShown)
        {
            lines.erase(icon);
        }
        else if (dwMessage == NIM_MODIFY && bShown && (data.uFlags & NIF_INFO))
        {
            lines.erase(std::remove_if(lines.begin(), lines.end(),
                                       [](const std::string& line) { return line.rfind("balloon ", 0) == 0; }),
                        lines.end());
            lines.push_back(std::string("balloon ") + data.szInfo);
        }
        WriteLines("tray.txt", lines);
        return dwMessage == NIM_ADD ? !bShown : bShown;
    }

private:
    IDesktopShell& m_Real = GetDesktopShell();
};

// Counts the frames that hold a picture (anything but one even colour) and
// records the key it is asked to show in "key.txt" (hex).
class CDesktopFilePresenter : public CRecordingPresenter
{
public:
    CDesktopFilePresenter(UINT nWidth, UINT nHeight) : m_nWidth(nWidth), m_nHeight(nHeight) {}
    HRESULT Present(const BYTE* pBits, int nPitch) override
    {
        const DWORD dwFirst = *reinterpret_cast<const DWORD*>(pBits) & 0xFFFFFF;
        bool bPicture = false;
        for (UINT y = 0; y < m_nHeight && !bPicture; ++y)
        {
            const auto* pRow = reinterpret_cast<const DWORD*>(pBits + static_cast<size_t>(y) * nPitch);
            for (UINT x = 0; x < m_nWidth && !bPicture; ++x)
                bPicture = (pRow[x] & 0xFFFFFF) != dwFirst;
        }
        if (bPicture)
            ++m_nPictures;
        return CRecordingPresenter::Present(pBits, nPitch);
    }
    HRESULT SetColorKey(COLORREF key) override
    {
        char szText[16] = {};
        wsprintfA(szText, "%06x", static_cast<unsigned>(key));
        std::ofstream("key.txt") << szText;
        return CRecordingPresenter::SetColorKey(key);
    }
    int m_nPictures = 0;

private:
    UINT m_nWidth;
    UINT m_nHeight;
};

class CWallpaperChild : public CShellTestApp
{
public:
    explicit CWallpaperChild(const std::string& commandLine) : CShellTestApp(commandLine)
    {
        m_WallpaperName = "ShellTest 3D Animated Wallpaper";
        m_bCloseWhileLoading = commandLine.find("--close-while-loading") != std::string::npos;
        m_bCrash = commandLine.find("--crash") != std::string::npos;
        m_bSounds = commandLine.find("--sounds") != std::string::npos;
        m_pDesktopShell = &m_Shell;
        m_Shell.m_bComposition = commandLine.find("--attach") != std::string::npos;
        if (commandLine.find("--new-layout") != std::string::npos)
            m_Shell.m_dwBuild = NewDesktopLayoutBuild;
        if (commandLine.find("--overlay") != std::string::npos)
        {
            m_CreatePresenter = [this](UINT nWidth, UINT nHeight) {
                auto pPresenter = std::make_unique<CDesktopFilePresenter>(nWidth, nHeight);
                m_pPresenter = pPresenter.get();
                return pPresenter;
            };
        }
    }

    HRESULT SetupScene() override
    {
        std::ofstream("loading-wallpaper.txt") << CurrentWallpaper();
        if (m_bCrash)
            RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
        if (m_bCloseWhileLoading)
            PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
        // The first of four loading steps: one loading frame.
        m_nLoadingStepsExpected = 4;
        OnLoadingProgress(1, 4);
        if (m_pPresenter)
            std::ofstream("loading-frames.txt") << m_pPresenter->m_nPictures;
        return S_OK;
    }

    // As the hearth does: the shell's set-up, then the sounds it plays.
    int InitSounds() override
    {
        CShellTestApp::InitSounds();
        if (!m_bSounds)
            return 0;
        if (m_bSoundsLoaded)
        {
            m_pSound = LoadSound(kSoundResource, "fire_loop01.ogg", false, false);
            m_pSound->SetVolume(80);
        }
        if (m_bMusicReady &&
            m_pMusicPlayer->AddTrack("fire_loop01.ogg", kSoundResource, CMusicPlayer::KindOggStream, 0, 100))
        {
            // A new track is silent until it is given a volume.
            m_pMusicPlayer->GetTrack(0)->SetVolume(60);
        }
        return 0;
    }

    // The sounds start with the first frame, after the set-up has muted what
    // the wallpaper's switches keep silent.
    HRESULT UpdateFrame() override
    {
        if (m_bSounds && !m_bPlaying)
        {
            if (m_pSound)
                m_pSound->PlayBuffer(true);
            if (m_pMusicPlayer && m_pMusicPlayer->GetTrackCount() > 0)
                m_pMusicPlayer->GetTrack(0)->Play(true);
            m_bPlaying = true;
        }
        return S_OK;
    }

    LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uMsg != WallpaperChildStateQuery)
            return CShellTestApp::MsgProc(hWnd, uMsg, wParam, lParam);
        WriteState();
        return 1;
    }

private:
    void WriteState()
    {
        std::vector<std::string> lines = {std::string("active ") + (m_bRenderActive ? "1" : "0"),
                                          std::string("playing ") + (m_bPlaying ? "1" : "0")};
        if (m_pSound)
            lines.push_back("sounds " + std::to_string(m_pSound->GetVolume()));
        COggStream* pMusic = m_pMusicPlayer && m_pMusicPlayer->GetTrackCount() > 0
                                 ? m_pMusicPlayer->GetTrack(0)->GetOggStream()
                                 : nullptr;
        if (pMusic)
            lines.push_back("music " + std::to_string(pMusic->GetVolume()));
        if (HMENU hMenu = CreateTrayMenu())
        {
            for (int i = 0; i < GetMenuItemCount(hMenu); ++i)
            {
                char szText[256] = {};
                MENUITEMINFOA item = {};
                item.cbSize = sizeof(item);
                item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING;
                item.dwTypeData = szText;
                item.cch = sizeof(szText);
                GetMenuItemInfoA(hMenu, static_cast<UINT>(i), TRUE, &item);
                if (item.fType & MFT_SEPARATOR)
                {
                    lines.push_back("menu -");
                    continue;
                }
                std::string line = "menu " + std::to_string(item.wID) + " " + szText;
                if ((item.fState & (MF_GRAYED | MF_DISABLED)) == (MF_GRAYED | MF_DISABLED))
                    line += " greyed";
                if (item.fState & MF_CHECKED)
                    line += " ticked";
                lines.push_back(line);
            }
            DestroyMenu(hMenu);
        }
        WriteLines("state.txt", lines);
    }

    CTestDesktopShell m_Shell;
    CDesktopFilePresenter* m_pPresenter = nullptr;
    SoundObject* m_pSound = nullptr;
    bool m_bCloseWhileLoading = false;
    bool m_bCrash = false;
    bool m_bSounds = false;
    bool m_bPlaying = false;
};
} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    // A run told to crash checks the program's own way out of a crash; any
    // other crash ends the run, named.
    const std::string commandLine = GetCommandLineA();
    if (commandLine.find("--crash") == std::string::npos)
        TestHarness::EndRunOnCrash("WallpaperChild");
    CWallpaperChild app(commandLine);
    return RunApplication(app, hInstance);
}
