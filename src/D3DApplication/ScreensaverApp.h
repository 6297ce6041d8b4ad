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
    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT UpdateFrame() override = 0;
    HRESULT Render() override;
    // Runs in the framework's clean-up while the device still exists.
    HRESULT DestroyResources() override;
    // The head shows the mode of its desktop; its formats go to the log.
    void SelectDisplayMode(UINT nHead) override;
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
    // Counts the loading steps done.
    virtual void DrawLoadingScreen(unsigned nSteps);
    // Drawn into every loading frame, for applications that show more.
    virtual void DrawLoadingExtras() {}
    virtual HRESULT SetupScene() = 0;
    // Defaults, then the product key over them. Returns 0.
    virtual int ReadSettings();
    // The shell's defaults, replacing what the tree holds; applications add
    // theirs after calling this.
    virtual void SetDefaultSettings();
    virtual void DeleteSceneObjects() = 0;
    virtual void RenderScene() = 0;
    // The device's standard filtering and blending; after set-up and after
    // every reset.
    virtual void ApplyTextureQuality() {}

    // Both loading-progress faces advance the loading screen by one step.
    void OnLoadingProgress(int nItem, int nTotal) override;
    void OnTuningChanged(const std::string& /*name*/, const float& /*value*/) override {}
    // Halves both sizes unless high-quality textures are chosen.
    void ModifyTextureSize(const std::string& textureName, unsigned* pWidth, unsigned* pHeight) override;

    // Help-text scale for the back buffer's width.
    float GetFontScale() const;
    // Follows the main window's new client size with a device reset.
    void OnWindowResized();
    HWND GetTrayMenuWindow() const { return m_hTrayMenuWnd; }
    // HKLM key of the typed settings: the maker key and the full name.
    std::string GetProductSettingsKey() const;
    // Writes the wallpaper's autorun value. Nothing is written until the tray
    // menu's autorun handling is in place.
    void WriteAutorunState() {}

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

protected:
    // The effect manager goes with the device: its effects hold shaders and
    // declarations of that device.
    void ReleaseManagers();
};

// Makes the language current in the table (a tag it lacks keeps the current
// one) and the renderer's own text block with it.
void SelectInterfaceLanguage(CLanguageTable& table, const std::string& language);
