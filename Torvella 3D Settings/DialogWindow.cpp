/*
 * Binds C++ objects to Win32 windows and puts translated text into those windows. The object's
 * address travels in the creation call's parameter, is stored in the window's own data by the
 * first message that carries it, and is read back from there for later messages, which then reach
 * ProcessWindowMessage. WM_NCDESTROY breaks the bond and clears m_hWnd, so the methods take a null
 * m_hWnd to mean that there is no window. The text functions convert from the code page of
 * g_Languages to UTF-16 before they call the system.
 */
#include "DialogWindow.h"

#include "Engine/LanguageTable.h"

namespace
{
const char kChildWindowClass[] = "TorvellaSettingsChild";
}

INT_PTR CDialogWindow::DoModal(HINSTANCE hInstance, int nTemplateId, HWND hOwner)
{
    // Set before the dialog starts, because handlers run inside the next call and may already call
    // EndDialog, which reads the flag.
    m_bModal = true;
    return DialogBoxParamA(hInstance, MAKEINTRESOURCEA(nTemplateId), hOwner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

HWND CDialogWindow::Create(HINSTANCE hInstance, int nTemplateId, HWND hOwner)
{
    m_bModal = false;
    return CreateDialogParamA(hInstance, MAKEINTRESOURCEA(nTemplateId), hOwner, DialogProc,
                              reinterpret_cast<LPARAM>(this));
}

void CDialogWindow::EndDialog(INT_PTR result)
{
    if (!m_hWnd)
        return;
    // The two ways differ in timing. The modal call only marks the dialog as ended, and its loop
    // takes the window down later, so m_hWnd is still set on return. DestroyWindow sends
    // WM_NCDESTROY before it returns, so m_hWnd is null by then.
    if (m_bModal)
        ::EndDialog(m_hWnd, result);
    else
        DestroyWindow(m_hWnd);
}

INT_PTR CALLBACK CDialogWindow::DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CDialogWindow* pThis = nullptr;
    if (uMsg == WM_INITDIALOG)
    {
        pThis = reinterpret_cast<CDialogWindow*>(lParam);
        pThis->m_hWnd = hWnd;
        SetWindowLongPtrA(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(pThis));
    }
    else
        pThis = reinterpret_cast<CDialogWindow*>(GetWindowLongPtrA(hWnd, DWLP_USER));
    // Messages before WM_INITDIALOG (the font) belong to the system.
    if (!pThis)
        return FALSE;

    LRESULT result = 0;
    const bool bHandled = pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, &result);
    if (uMsg == WM_NCDESTROY)
    {
        // Unbinding comes before OnFinalMessage, so an override finds m_hWnd null. Nothing below
        // touches pThis after that call.
        SetWindowLongPtrA(hWnd, DWLP_USER, 0);
        pThis->m_hWnd = nullptr;
        pThis->OnFinalMessage();
        return FALSE;
    }
    if (!bHandled)
        return FALSE;
    // These return their result directly; every other message through the
    // dialog's result slot.
    switch (uMsg)
    {
    case WM_INITDIALOG:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
        return static_cast<INT_PTR>(result);
    default:
        // A dialog procedure's return value says only whether the message was handled; the result
        // itself has to be stored in the window. A handled WM_COMMAND with result 0 thus stores 0
        // and returns TRUE.
        SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
}

CChildWindow::~CChildWindow()
{
    if (!m_hWnd)
        return;
    // The derived part of the object is gone by now and ProcessWindowMessage is pure virtual here.
    // With the pointer cleared, the messages that DestroyWindow sends go to DefWindowProcA instead
    // of the object.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    // A parent in another process destroys its children in two steps: it
    // sends WM_DESTROY and waits for it, then frees them with a message it does
    // not wait for. A thread that ends between the two (the preview's loop
    // ends on WM_DESTROY) must not destroy the window again: that would send
    // WM_PARENTNOTIFY to the parent, whose thread need not be reading its
    // messages any more, and wait for it for ever.
    if (!m_bDestroying)
        DestroyWindow(m_hWnd);
}

HWND CChildWindow::Create(HWND hParent, const RECT& rc, DWORD dwStyle)
{
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc = {};
    // The class is registered once per program; later windows find it here and go straight to
    // creation.
    if (!GetClassInfoExA(hInstance, kChildWindowClass, &wc))
    {
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = hInstance;
        wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
        wc.lpszClassName = kChildWindowClass;
        if (!RegisterClassExA(&wc))
            return nullptr;
    }
    // The rectangle's edges become a position and a size: left 10, right 110 gives x 10 and width
    // 100. The last argument is what WindowProc picks up in WM_NCCREATE.
    return CreateWindowExA(0, kChildWindowClass, "", dwStyle, rc.left, rc.top, rc.right - rc.left,
                           rc.bottom - rc.top, hParent, nullptr, hInstance, this);
}

LRESULT CALLBACK CChildWindow::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CChildWindow* pThis = nullptr;
    if (uMsg == WM_NCCREATE)
    {
        pThis = static_cast<CChildWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        pThis->m_hWnd = hWnd;
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
    }
    else
        pThis = reinterpret_cast<CChildWindow*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    // Noted before the message map runs, since a map that handles WM_DESTROY returns early below.
    if (pThis && uMsg == WM_DESTROY)
        pThis->m_bDestroying = true;
    LRESULT result = 0;
    if (pThis && pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, &result))
        return result;
    // Reached only if the map left WM_NCDESTROY unhandled, so a derived class must return false
    // for it to have the window unbound.
    if (pThis && uMsg == WM_NCDESTROY)
    {
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
        pThis->m_hWnd = nullptr;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

MessageBoxFunction SystemMessageBox()
{
    return [](HWND hOwner, const std::string& text, const std::string& caption, UINT uType) {
        return MessageBoxW(hOwner, LanguageTextToWide(text).c_str(), LanguageTextToWide(caption).c_str(), uType);
    };
}

void ShowRegistryWriteError(const MessageBoxFunction& messageBox, HWND hOwner)
{
    messageBox(hOwner,
               TranslateString("Error writing to the system registry. Please NOTE: You need to have sufficient "
                               "administrative rights to run this program successfully."),
               TranslateString("Error!"), MB_ICONERROR);
}

std::wstring LanguageTextToWide(const std::string& text)
{
    const UINT codePage = g_Languages.GetCodePage() ? g_Languages.GetCodePage() : CP_ACP;
    // The first call only measures. The length is passed explicitly, so no terminator is counted:
    // three ASCII letters give 3. Empty text gives 0 and ends as an empty string.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &wide[0], n);
    return wide;
}

void SetLanguageText(HWND hWnd, const std::string& text)
{
    SetWindowTextW(hWnd, LanguageTextToWide(text).c_str());
}

LRESULT AddComboText(HWND hCombo, const std::string& text)
{
    // The temporary wide string lives until the whole expression ends, so it is still valid while
    // SendMessageW runs.
    return SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LanguageTextToWide(text).c_str()));
}

void TranslateDialog(HWND hDialog)
{
    auto translate = [](HWND hWnd) {
        char szText[1024] = {};
        // The present caption is the lookup key, so this has to run while the window still shows
        // its original text. At most 1023 characters are read, and an empty caption is left alone.
        GetWindowTextA(hWnd, szText, sizeof(szText));
        std::string translated;
        if (szText[0] && g_Languages.Translate(szText, &translated))
            SetLanguageText(hWnd, translated);
    };
    translate(hDialog);
    // Walks the direct children only; windows nested inside a child are not visited.
    for (HWND hChild = GetTopWindow(hDialog); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT))
        translate(hChild);
}
