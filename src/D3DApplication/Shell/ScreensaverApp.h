// The renderer's application shell: between the framework, whose hooks it
// fills, and the scene application, which derives from it and supplies the
// scene's set-up, per-frame update, drawing and deletion, its names, version
// and defaults. It keeps the user's settings, the interface language, the
// loading counters, the sound state and what the screensaver and wallpaper
// runs need between start-up and shut-down.
#pragma once

#include "Engine/CachedText.h"
#include "Engine/D3DApplication.h"
#include "Engine/Font.h"
#include "Engine/Node.h"
#include "Engine/Scene.h"
#include "Engine/SoundObject.h"
#include "Engine/TexMap.h"
#include "Engine/Timer.h"
#include "Engine/TuningControl.h"

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDeviceStateManager;
class CLanguageTable;
class CMusicPlayer;

// One key the running program answers instead of ending the screensaver.
struct HotkeyRecord
{
    int m_nKey;     // virtual-key code
    int m_nMessage; // the window message it comes with
    std::function<bool(void*)> m_Action; // true: the key was handled
    std::string m_KeyText;     // as the help shows it ("F9")
    std::string m_Description; // translated ("- Help")
    void* m_pArgument;
};

class CScreensaverApp : public CD3DApplication,
                        public TuningControl::CChangeHandler,
                        public Scene::CLoadingProgressHandler,
                        public SoundObject::CLoadingProgressHandler,
                        public Map::CTextureSizeModifier
{
public:
    // Reads "/w" (wallpaper) and "/a" (autorun) from the command line and the
    // maker key's EnableShowFPS and EnableVSync; the framework's part reads
    // the testing switch.
    explicit CScreensaverApp(const std::string& commandLine);
    ~CScreensaverApp() override;

    // Framework hooks.
    // Reads the settings again (the adapters are known by now), chooses
    // windowed or full screen and the current head's display mode.
    HRESULT InitApplication() override;
    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT UpdateFrame() override = 0;
    HRESULT Render() override;
    // Runs in the framework's clean-up while the device still exists.
    HRESULT DestroyResources() override;
    // Watches for a newer instance's quit event.
    void OnIdle() override;
    // The mode the settings ask for the head (its desktop's with
    // UseDesktopRes or in a wallpaper run); its formats go to the log.
    void SelectDisplayMode(UINT nHead) override;
    // Single instance, log, crash handling, tuning and settings, then the
    // framework's window and device. E_FAIL when another instance keeps the
    // instance mutex.
    HRESULT Create(HINSTANCE hInstance) override;
    // The message loop, then what a wallpaper run leaves behind and the
    // settings program when the S hotkey asked for it.
    int Run() override;
    // The rules that end a screensaver run, the hotkeys, the monitor-power
    // notice and the reload request; then the framework.
    LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    std::string LocalizeText(std::string text) override;
    std::string GetName() override { return m_Name; }
    std::string GetShortName() override { return m_ShortName; }
    std::string GetVersion() override { return m_Version; }
    // "de", "fr", "ru" or "en", from the product key's Language value.
    std::string GetLanguage() override;
    // The program's BUILDHASH resource; empty without one.
    std::string GetBuildHash() override;

    // The shell's own operations.
    virtual void StartSceneSounds() {}
    // Counts the loading steps done and draws a loading frame when one is
    // due: at most one per 0.05 s and per percent, and always the full bar.
    virtual void DrawLoadingScreen(unsigned nSteps);
    // The hotkey list into the text cache; x, y and step in 1024x768 units.
    virtual void DrawHelp(D3DCOLOR colour, int x, int y, int step);
    // Drawn into every loading frame, for applications that show more.
    virtual void DrawLoadingExtras() {}
    // Opacity (0-255) of the first timed message, 0 without one.
    virtual int GetTimedMessageAlpha();
    // The F1 action: the hotkey list as timed messages, or, while it is
    // still up, its fading out at once.
    virtual void ShowHotkeyHelp();
    // Full path of the first existing candidate: the program's folder, the
    // installation folder, the product's Program Files folder. Empty when
    // none has the file.
    virtual std::string FindProgramFile(const std::string& fileName);
    // Folder (with its backslash) of the scene file; without one the program
    // restarts to tell the user and this process ends.
    virtual std::string FindSceneFile();
    virtual HRESULT SetupScene() = 0;
    // Opens the sound device for the sounds and the music unless the
    // settings switch them off, and makes the music player. Only the first
    // call does anything. Returns 0.
    virtual int InitSounds();
    // Defaults, then the product key over them. Returns 0.
    virtual int ReadSettings();
    // The shell's defaults, replacing what the tree holds; applications add
    // theirs after calling this.
    virtual void SetDefaultSettings();
    // Stops and deletes the application's sounds and the music player.
    virtual void ReleaseSounds();
    virtual void DeleteSceneObjects() = 0;
    virtual void RenderScene() = 0;
    // The device's standard filtering and blending; after set-up and after
    // every reset.
    virtual void ApplyTextureQuality();
    // The action of a hotkey of the table; true when the key was handled.
    virtual bool OnHotkey(int nKey);
    virtual void AddHotkey(int nKey, int nMessage, const std::string& keyText, const std::string& description,
                           std::function<bool(void*)> action, void* pArgument);
    // Each true when the message was handled.
    virtual bool OnKeyDown(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual bool OnMouseMove(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // wParam 1: the monitor went off, 0: on again.
    virtual bool OnMonitorPowerMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // F1: the scene's own camera; F2: the steered one.
    virtual bool OnCameraKey(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The tuning panel's keys while "EnableControl" is on; Escape saves
    // unsaved edits to values.txt and ends the run.
    virtual bool SaveTuningValues(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // Every sound object of the application (only the 3D ones when asked) at
    // the percentage of the user's sound volume.
    virtual void SetSoundsVolume(int nPercent, bool bOnly3D);

    // A sound of the application at the user's volume (never null: without
    // the sound device, or when it cannot be read, an object that plays
    // nothing). Names ending in ".wav" or ".WAV" are wave data, others Ogg
    // Vorbis; the id, when not 0, names the resource.
    SoundObject* LoadSound(unsigned nId, const std::string& name, bool b3D, bool bFrequencyControl);
    SoundObject* LoadSound(const std::string& name, bool b3D, bool bFrequencyControl);
    // Silences every sound and the music while the monitor is off and gives
    // them their full volumes back when it is on again.
    void SetSoundsOffWithMonitor(bool bOff);
    // Per frame: the sounds' own updates and the listener at the camera.
    void UpdateSoundListener();
    bool GetSoundsAvailable() const { return m_bSoundsAvailable; }
    bool GetMusicAvailable() const { return m_bMusicAvailable; }

    // Both loading-progress faces advance the loading screen by one step.
    void OnLoadingProgress(int nItem, int nTotal) override;
    void OnTuningChanged(const std::string& /*name*/, const float& /*value*/) override {}
    // Halves both sizes unless high-quality textures are chosen.
    void ModifyTextureSize(const std::string& textureName, unsigned* pWidth, unsigned* pHeight) override;

    // Help-text scale for the back buffer's width.
    float GetFontScale() const;
    // The aspect ratio the user gave the monitor (MonitorAspectRatio), or
    // that of the current monitor's mode.
    float GetMonitorAspectRatio();
    // The help font (the Russian one for Russian texts) and its scale.
    void LoadFonts();
    // CurMonitor of the settings as a position in the monitor table: 0 when
    // it names no monitor there is.
    UINT GetSettingsMonitor();
    // An int setting; 0 when it is missing or of another type.
    int GetIntSetting(const char* pszName);
    // Follows the main window's new client size with a device reset.
    void OnWindowResized();
    HWND GetTrayMenuWindow() const { return m_hTrayMenuWnd; }
    // HKLM key of the typed settings: the maker key and the full name.
    std::string GetProductSettingsKey() const;
    // The wallpaper run (WallpaperMode.cpp): tray commands and the stop
    // rules. Start resumes drawing (or restarts the program when the display
    // changed), Stop gives the desktop back to the user until Start, Restart
    // starts a new instance and closes this one.
    void StartWallpaper();
    void StopWallpaper();
    void RestartWallpaper();
    void Close();
    // The user set another desktop wallpaper since the last call.
    bool IsDesktopWallpaperChanged();
    // Once a second while idle: pause while a screensaver runs, resume after.
    void PollWallpaperPause();
    // Mutes or unmutes the sounds and music that the wallpaper switches let
    // sound.
    void MuteForWallpaper(bool bMute);
    // Device set-up: mutes the sounds and the music whose wallpaper switch is
    // off, the state the tray's switches and MuteForWallpaper work from.
    void MuteWhatTheSwitchesSilence();
    // Stops the wallpaper once a frame finds the desktop wallpaper changed.
    void AfterRender() override;
    // The wallpaper's messages, ahead of everything else in MsgProc: true
    // with the result when the message was handled.
    bool OnWallpaperMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Device set-up: our wallpaper, the tray icon and the desktop watch.
    void SetUpWallpaperDesktop();
    // After the message loop: autorun, tray icon and the user's desktop.
    void TakeLeaveOfDesktop();

    // Tray icon, menu and autorun (TrayIcon.cpp).
    void ShowBalloon(float fSeconds, const std::string& text);
    // 0 when the message was handled, -1 otherwise.
    LRESULT OnShellMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The tray's popup menu as the run stands: the items, greyed and ticked
    // by its state; null when no menu can be made. The caller destroys it.
    HMENU CreateTrayMenu();
    static DWORD WINAPI TrayMenuThread(LPVOID pApplication);
    // The settings program with "/c"; not waited for.
    void LaunchSettings();
    void ReadAutorunState();
    // Writes the autorun value once the user (or "/a") asked for it.
    void WriteAutorunState();
    // The wallpaper's tray switches, stored at once.
    bool GetSoundsInWallpaper();
    bool GetMusicInWallpaper();
    void ToggleSoundsInWallpaper();
    void ToggleMusicInWallpaper();

    // Names, as the application sets them after construction.
    std::string m_Name;
    std::string m_FullName;      // registry key, window title, file names
    std::string m_WallpaperName; // the wallpaper run's title and tray texts
    std::string m_ShortName;     // lower case; the scene file's name
    std::string m_Version;
    std::string m_BuildHash;

    // Single instance and the wallpaper's pause.
    HANDLE m_hInstanceMutex = nullptr;
    int m_nPausedByScreensaver = 0;
    HANDLE m_hQuitEvent = nullptr;
    HANDLE m_hPauseEvent = nullptr;

    // Loading screen and help texts.
    Font m_HelpFont;
    CachedText m_TextCache;
    float m_fFontScale = 1.0f;

    // Made by the application's scene set-up; deleted by DestroyResources.
    Scene* m_pMainScene = nullptr;

    // Sound.
    CMusicPlayer* m_pMusicPlayer = nullptr;
    std::vector<SoundObject*> m_SoundObjects;
    bool m_bWantMusic = true;
    bool m_bMusicReady = false;
    bool m_bWantSounds = true;
    bool m_bSoundsLoaded = false;
    bool m_bSoundsMutedByWallpaper = false;
    bool m_bMusicMutedByWallpaper = false;
    // The tray menu offers sound and music only while these are set.
    bool m_bSoundsAvailable = true;
    bool m_bMusicAvailable = true;
    // The monitor is off: nothing may make a sound louder until it is on.
    bool m_bSoundsOffWithMonitor = false;

    Node m_Settings;
    float m_fGamma = 1.0f;
    int m_nShowFPS = 0;
    // A hotkey changed the value; it is stored at shut-down.
    bool m_bFPSChanged = false;
    bool m_bWidescreenChanged = false;
    CDeviceStateManager* m_pStateManager = nullptr;
    // FPS statistics.
    CLocalTimer m_AppTimer;
    // A set flag suppresses the hotkey W, F or M.
    bool m_bWideMonitor = false;
    bool m_bFPSLocked = true;
    bool m_bMuteLocked = false;
    unsigned m_nLoadingStepsDone = 0;
    unsigned m_nLoadingStepsExpected = 0;
    // Aspect ratio given to the scene's cameras.
    float m_fSceneAspect = 4.0f / 3.0f;
    bool m_bWidescreenEmulation = false;
    float m_fTargetAspect = 1.6f;
    bool m_bWideViewport = false;
    D3DVIEWPORT9 m_Viewport = {};
    D3DVIEWPORT9 m_LetterboxViewport = {};
    // Vertical offset of the F1 help lines.
    int m_nHelpTop = 0;
    // Help-text scale for back-buffer widths up to 640, 800, 1024 and 1280.
    float m_FontScaleByWidth[4] = {1.5f, 1.35f, 1.2f, 1.1f};
    D3DCOLOR m_ClearColor = D3DCOLOR_ARGB(255, 0, 0, 0);
    int m_nFrameValue = 0;
    int m_nDebugClock = 0;
    // Input ends a screensaver run only after the first frame.
    bool m_bFrameDrawn = false;
    // 1: full-size textures; 0: halved.
    int m_nTextureQuality = 1;
    // The settings program starts when the run ends.
    bool m_bOpenSettings = false;
    UINT m_nReloadMessage = 0;
    bool m_bPanelEnabled = true;
    TuningControl m_TuningControl;
    // Where the mouse was first seen; -1 until then.
    int m_nFirstMouseX = -1;
    int m_nFirstMouseY = -1;
    std::vector<HotkeyRecord> m_Hotkeys;
    int m_nFPSFrames = 0;
    float m_fLowestFPS = 0.0f;
    float m_fHighestFPS = 0.0f;
    float m_fFPSStartTime = 0.0f;

    // Wallpaper run: tray, autorun and the desktop's own wallpaper.
    HWND m_hTrayMenuWnd = nullptr;
    NOTIFYICONDATAA m_TrayIcon = {};
    UINT m_nTaskbarCreatedMessage = 0;
    bool m_bAutorun = false;
    bool m_bAutorunWritten = false;
    std::string m_RememberedWallpaper;
    HANDLE m_hDesktopChangeEvent = nullptr;
    HKEY m_hDesktopKey = nullptr;
    bool m_bPausePollStarted = false;
    DWORD m_dwLastPausePoll = 0;

    // The window title: the program's name and a short notice.
    std::string m_WindowTitle;

protected:
    // The effect manager goes with the device: its effects hold shaders and
    // declarations of that device.
    void ReleaseManagers();

private:
    // The frame between BeginScene and EndScene: clear and letterbox, the
    // scene, the debug drawing and the overlay.
    void DrawFrame();
    // Tuning panel, FPS text and timed messages, in one text draw.
    void DrawOverlay();
    // Frame count and the lowest and highest FPS for the shut-down report.
    void CountFrame();
    float GetTuningValue(const char* pszName);
    // Overlay values read once, and the first-frame work.
    struct COverlayState
    {
        bool m_bFirstFrame = true;
        bool m_bFPSSeen = false;
        bool m_bTuningRead = false;
        bool m_bPanel = false;
        float m_fShadowX = 0.0f, m_fShadowY = 0.0f;
        D3DXCOLOR m_LogoColour{1.0f, 1.0f, 1.0f, 1.0f};
    };
    COverlayState m_Overlay;
    // Clears the active flag and asks the window to close.
    void EndRun();
    // The W hotkey: true when it acted.
    bool ToggleWidescreenEmulation();
    HRESULT TakeInstanceMutex();
    void OpenLog();
    void StartSettingsProgram();
    void ScaleListenerToScene();

    // Loading screen state kept between frames.
    struct CLoadingState
    {
        bool m_bColoursRead = false;
        D3DCOLOR m_HelpColour = 0, m_TextColour = 0, m_LineBackground = 0, m_LineForeground = 0;
        BYTE m_nLastPercent = 255;
        float m_fLastFrameTime = -1.0f;
        bool m_bLogoTried = false;
        IDirect3DTexture9* m_pLogo = nullptr;
        RECT m_rcLogo = {};
    };
    CLoadingState m_Loading;
    bool DrawLoadingFrame(BYTE nPercent);
    void DrawProgressLine(float sx, float sy, BYTE nPercent);

    // F1 help state: while its lines are up, a second F1 fades them out.
    std::unique_ptr<CLocalTimer> m_pHelpTimer;
    bool m_bHelpFirstTime = true;
    float m_fHelpDelay = 0.0f;
    float m_fHelpDuration = 0.0f;
};

// Ends every other process of this very program file (exit code 9): a
// renderer that neither let go of the instance mutex nor answered its quit
// event. Other programs, whatever their names, are left alone.
void TerminateOtherInstances();
// Whether two program paths name the same file (case-insensitive, as the
// file system compares them).
bool IsSameProgramPath(const std::string& a, const std::string& b);
// Where the log of the program of that name goes: the maker key's
// LogsRootDir when it names a folder, the system folder otherwise.
std::string GetLogFilePath(const std::string& name);
// The parent process is the desktop's shell ("explorer.exe").
bool IsStartedByExplorer();
// "\"<program path>\" /w": what the autorun value and a restart start.
std::string GetWallpaperCommandLine();
// The settings program in the system folder (its copy without blanks on an
// NTFS drive C: when there is one).
std::string SettingsProgramPath(const std::string& fullName);
// Starts a program by its full path, shown normally; the handles are the
// caller's to close (CloseProcessHandles).
bool StartProgram(const std::string& path, const std::string& arguments, PROCESS_INFORMATION* pProcess);
void CloseProcessHandles(PROCESS_INFORMATION& process);

// Makes the language current in the table (a tag it lacks keeps the current
// one) and the renderer's own text block with it.
void SelectInterfaceLanguage(CLanguageTable& table, const std::string& language);
