// Errors that stop the framework's start-up: their codes, the text of the box
// that tells the user, and how the process ends after one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

// The framework's own codes; everything else is a platform HRESULT.
const HRESULT D3DAPPERR_NODIRECT3D = static_cast<HRESULT>(0x82000001);
const HRESULT D3DAPPERR_NOWINDOW = static_cast<HRESULT>(0x82000002);
const HRESULT D3DAPPERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT>(0x82000003);
const HRESULT D3DAPPERR_NOWINDOWABLEDEVICES = static_cast<HRESULT>(0x82000004);
const HRESULT D3DAPPERR_NOHARDWAREDEVICE = static_cast<HRESULT>(0x82000005);
const HRESULT D3DAPPERR_HALNOTCOMPATIBLE = static_cast<HRESULT>(0x82000006);
const HRESULT D3DAPPERR_NOWINDOWEDHAL = static_cast<HRESULT>(0x82000007);
const HRESULT D3DAPPERR_NODESKTOPHAL = static_cast<HRESULT>(0x82000008);
const HRESULT D3DAPPERR_NOHALTHISMODE = static_cast<HRESULT>(0x82000009);
const HRESULT D3DAPPERR_NONZEROREFCOUNT = static_cast<HRESULT>(0x8200000A);
const HRESULT D3DAPPERR_MEDIANOTFOUND = static_cast<HRESULT>(0x8200000B);
const HRESULT D3DAPPERR_RESETFAILED = static_cast<HRESULT>(0x8200000C);
const HRESULT D3DAPPERR_WALLPAPERFAILED = static_cast<HRESULT>(0x8200000D);

// Where the texts that send the user on for help point. They are part of the
// translation keys, so a change here needs the language table changed too.
extern const char* const g_szMakerHelpPage;
extern const char* const g_szMakerSupportMail;

// The translation hook of the application: English text in, shown text out.
using TextLocalizer = std::function<std::string(const std::string&)>;

// The whole text of the error box for a code: the code's text (translated
// where the table says so), an empty line and the translated closing sentence.
std::string GetErrorMessageText(HRESULT hrCode, const TextLocalizer& localize);

// Every English text of the error boxes that is translated, as the language
// table must hold it.
std::vector<std::string> GetTranslatedErrorTexts();

// Shows the error box (no owner, error icon, the title as caption) and waits
// for the user. When the main window exists, rendering stops (*pbRenderActive,
// when given) and the window is asked to close. Returns the code.
HRESULT ShowErrorMessageBox(HRESULT hrCode, const char* pszTitle, HWND hMainWnd, bool* pbRenderActive,
                            const TextLocalizer& localize);

// Exit code of a start that could not go on, so that whoever started the
// program can tell it from a normal end (which returns 0).
const UINT FailedStartExitCode = 1;

// Ends the process after a start-up failure that has been reported.
[[noreturn]] void ExitFailedStart();
