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
};
