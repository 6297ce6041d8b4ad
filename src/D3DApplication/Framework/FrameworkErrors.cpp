/*
 * Turns a failure code into the text shown to the user before the program closes. A table maps
 * each known code to English text, a generic entry stands in for the rest, and a closing sentence
 * is added to both. Texts marked as translated go through the caller's localizer with the whole
 * English text as the key, and GetTranslatedErrorTexts lists those same keys, so both take them
 * from KeyOf.
 */
#include "Engine/FrameworkErrors.h"

const char* const g_szMakerHelpPage = "https://www.zorvane.com/support";
const char* const g_szMakerSupportMail = "support@zorvane.com";

namespace
{
const char* const kClosingSentence = "This screensaver will now exit.";

// One row of the table. KeyOf joins pszText and pszSuffix before any lookup, so a change to either
// one changes the translation key as well.
struct ErrorText
{
    HRESULT hrCode;
    const char* pszText;
    const char* pszSuffix; // appended after translation; null for none
    bool bTranslated;
};

// The suffixes are the maker's addresses; they join the text before it is
// translated, because the translation keys carry them.
std::string KeyOf(const ErrorText& e)
{
    std::string key = e.pszText;
    if (e.pszSuffix)
        key += e.pszSuffix;
    return key;
}

// Codes must be unique, as the search stops at the first match. The cast in the last row is needed
// because the literal is too large for the signed HRESULT and braces do not allow narrowing.
const ErrorText kErrorTexts[] = {
    {D3DAPPERR_NODIRECT3D,
     "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
     "DirectX is correctly installed on your\nsystem",
     nullptr, false},
    {D3DAPPERR_NOCOMPATIBLEDEVICES, "Could not find any compatible Direct3D devices.\nPlease refer to ",
     g_szMakerHelpPage, true},
    {D3DAPPERR_NOWINDOWABLEDEVICES,
     "This sample cannot run in a desktop\nwindow with the current display settings.\n"
     "Please change your desktop settings to a\n16- or 32-bit display mode and re-run this\nsample.",
     nullptr, false},
    {D3DAPPERR_NOHARDWAREDEVICE, "No hardware-accelerated Direct3D devices were found.\nPlease refer to ",
     g_szMakerHelpPage, true},
    {D3DAPPERR_HALNOTCOMPATIBLE,
     "This program requires functionality that is\nnot available on your Direct3D hardware\naccelerator.",
     nullptr, false},
    {D3DAPPERR_NOWINDOWEDHAL, "Your Direct3D hardware accelerator cannot\nrender into a window.\n", nullptr, false},
    {D3DAPPERR_NODESKTOPHAL,
     "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"
     "desktop display settings.\n",
     nullptr, false},
    {D3DAPPERR_NOHALTHISMODE,
     "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
     "accelerator with the current desktop display\nsettings.\n",
     nullptr, false},
    {D3DAPPERR_NONZEROREFCOUNT,
     "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).", nullptr,
     false},
    {D3DAPPERR_MEDIANOTFOUND, "Could not load required media.", nullptr, false},
    {D3DAPPERR_RESETFAILED, "Could not reset the Direct3D device.", nullptr, false},
    {D3DAPPERR_WALLPAPERFAILED, "Could not initialize wallpaper mode. Please write us at ", g_szMakerSupportMail,
     true},
    {E_OUTOFMEMORY, "Not enough memory.", nullptr, true},
    {static_cast<HRESULT>(0x8876017C), "Not enough video memory for selected mode.", nullptr, true},
};

// Kept outside the table, so its code of 0 is never compared with anything.
const ErrorText kGenericError = {
    0, "Generic application error. Enable\ndebug output for detailed information.", nullptr, false};

// The result refers to a constant that lives as long as the program, so callers may hold on to it.
const ErrorText& FindErrorText(HRESULT hrCode)
{
    for (const ErrorText& e : kErrorTexts)
        if (e.hrCode == hrCode)
            return e;
    return kGenericError;
}
} // namespace

// The keys a translation must supply, in table order with the closing sentence last. Untranslated
// rows are left out because GetErrorMessageText never looks them up.
std::vector<std::string> GetTranslatedErrorTexts()
{
    std::vector<std::string> keys;
    for (const ErrorText& e : kErrorTexts)
        if (e.bTranslated)
            keys.push_back(KeyOf(e));
    keys.push_back(kClosingSentence);
    return keys;
}

std::string GetErrorMessageText(HRESULT hrCode, const TextLocalizer& localize)
{
    // An empty localizer gives the English text back. E_OUTOFMEMORY then reads "Not enough
    // memory.", a blank line and the closing sentence.
    auto translate = [&](const std::string& text) { return localize ? localize(text) : text; };
    const ErrorText& e = FindErrorText(hrCode);
    // Built without a fixed buffer: a long translation is shown whole.
    std::string text = e.bTranslated ? translate(KeyOf(e)) : KeyOf(e);
    text += "\n\n";
    text += translate(kClosingSentence);
    return text;
}

HRESULT ShowErrorMessageBox(HRESULT hrCode, const char* pszTitle, HWND hMainWnd, bool* pbRenderActive,
                            const TextLocalizer& localize)
{
    std::string text = GetErrorMessageText(hrCode, localize);
    // Waits until the user dismisses the box, so the window is asked to close only after the
    // message has been read.
    MessageBoxA(nullptr, text.c_str(), pszTitle, MB_ICONERROR);
    if (hMainWnd)
    {
        if (pbRenderActive)
            *pbRenderActive = false;
        // Posted, not sent: the caller gets hrCode back before the window starts to close.
        PostMessageA(hMainWnd, WM_CLOSE, 0, 0);
    }
    return hrCode;
}

void ExitFailedStart()
{
    // Ends the process at once; destructors of objects on the callers' stacks do not run.
    ExitProcess(FailedStartExitCode);
}
