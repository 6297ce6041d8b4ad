// The settings program's small window layer: a dialog object bound to its
// window from a dialog template, and a child window of a class of its own.
// Each forwards its messages to one virtual message map, so that a class
// lists the messages it handles and the rest go to the system's default.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Shows a message box (owner, text, caption, type) and gives its answer; the
// dialogs take one so that tests can record what would be shown.
using MessageBoxFunction = std::function<int(HWND, const std::string&, const std::string&, UINT)>;
MessageBoxFunction SystemMessageBox();
// The box for a registry value that could not be written, translated.
void ShowRegistryWriteError(const MessageBoxFunction& messageBox, HWND hOwner);

// Translated texts are in the current language's code page, which need not be
// the system's: they reach windows through the wide API, so that Russian
// shows on a Western system too.
std::wstring LanguageTextToWide(const std::string& text);
void SetLanguageText(HWND hWnd, const std::string& text);
// Adds the text as the last item of a combo box; returns its index.
LRESULT AddComboText(HWND hCombo, const std::string& text);
// The caption and every child's text, each where the table has it.
void TranslateDialog(HWND hDialog);

class CDialogWindow
{
public:
    CDialogWindow() = default;
    virtual ~CDialogWindow() = default;
    CDialogWindow(const CDialogWindow&) = delete;
    CDialogWindow& operator=(const CDialogWindow&) = delete;

    // Runs the dialog template resource modally; returns EndDialog's result,
    // or -1 when the dialog could not be created.
    INT_PTR DoModal(HINSTANCE hInstance, int nTemplateId, HWND hOwner);
    // The same dialog without a modal loop of its own; the caller's loop
    // serves it. EndDialog then destroys the window.
    HWND Create(HINSTANCE hInstance, int nTemplateId, HWND hOwner);
    // Ends a modal run with the result, or destroys a modeless dialog.
    void EndDialog(INT_PTR result);

    HWND GetItem(int nId) const { return GetDlgItem(m_hWnd, nId); }

    HWND m_hWnd = nullptr;

protected:
    // True when the message was handled; *pResult is then its result.
    virtual bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) = 0;
    // After the window's last message; the object may still be in use.
    virtual void OnFinalMessage() {}

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    bool m_bModal = false;
};

class CChildWindow
{
public:
    CChildWindow() = default;
    // Destroys a window that is still up; one already being destroyed (by its
    // parent, say) is only let go.
    virtual ~CChildWindow();
    CChildWindow(const CChildWindow&) = delete;
    CChildWindow& operator=(const CChildWindow&) = delete;

    // A child of the parent over the rectangle, of a window class registered
    // for this program on first use; null when it cannot be made.
    HWND Create(HWND hParent, const RECT& rc, DWORD dwStyle);

    HWND m_hWnd = nullptr;

protected:
    virtual bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) = 0;

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // From WM_DESTROY on.
    bool m_bDestroying = false;
};
