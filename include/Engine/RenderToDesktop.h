// The desktop side of the wallpaper's overlay placement: remembers the user's
// wallpaper, its style, the desktop background colour and whether desktop
// composition was on; puts in the program's background picture and the
// overlay's key colour; and puts everything back when the wallpaper stops or
// the program ends, by whatever way it ends. It also holds the presenter
// frames go to.
#pragma once

#include "Engine/DesktopRenderer.h"
#include "Engine/DesktopShell.h"

#include <memory>
#include <string>

// The colour the overlay shows through: red 0x10, green 0, blue 0x10.
const COLORREF DesktopKeyColour = 0x100010;

class RenderToDesktop
{
public:
    // backgroundPicture: the file put in as the desktop wallpaper (the
    // program folder's "Background.bmp" when empty).
    explicit RenderToDesktop(const std::string& backgroundPicture = std::string(),
                             IDesktopShell& shell = GetDesktopShell());
    ~RenderToDesktop();
    RenderToDesktop(const RenderToDesktop&) = delete;
    RenderToDesktop& operator=(const RenderToDesktop&) = delete;

    // Reads the desktop state to restore later; the first object that saved
    // is the one the exit paths restore.
    HRESULT SaveDesktopState();
    // Switches composition off when it is on (the overlay needs it off); the
    // state saved before is what restoring goes back to.
    void SuspendComposition();
    // Composition back on, only when it was on before the wallpaper ran.
    void RestoreComposition();
    HRESULT ApplyWallpaper();
    HRESULT ApplyColorKey();
    HRESULT RestoreDesktop();
    // Anything but "WallpaperStyle" = "2" means the user changed it.
    bool IsWallpaperStyleChanged();

    // Takes the presenter; initialised when it is.
    void SetPresenter(std::unique_ptr<DesktopRenderer> pPresenter);
    DesktopRenderer* GetPresenter() const { return m_pPresenter.get(); }
    bool IsInitialized() const { return m_bInitialized; }
    void SetManageBackgroundColour(bool bOn) { m_bManageBackgroundColour = bOn; }
    bool IsStateSaved() const { return m_bStateSaved; }

    // What every way out of the program calls (normal end, a close while
    // loading, the crash hook): restores the desktop through the object that
    // saved it, if any, and composition. Safe to call more than once.
    static void RestoreAtExit();

private:
    IDesktopShell& m_Shell;
    bool m_bInitialized = false;
    std::unique_ptr<DesktopRenderer> m_pPresenter;
    bool m_bStateSaved = false;
    COLORREF m_SavedBackground = 0;
    std::string m_SavedWallpaper;
    std::string m_BackgroundPicture;
    std::string m_SavedStyle;
    COLORREF m_AppliedKey = 0;
    bool m_bManageBackgroundColour = false;
    bool m_bCompositionWasOn = false;
    bool m_bCompositionSuspended = false;
};
