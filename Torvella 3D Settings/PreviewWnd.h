// The still picture the Display control panel shows for this screensaver: a
// child window over the host's client area that paints one JPEG of the
// program's resources, stretched over the whole window.
#pragma once

#include "DialogWindow.h"

#include <ocidl.h>
#include <olectl.h>

class CPreviewWnd : public CChildWindow
{
public:
    ~CPreviewWnd() override;

    // The picture resource: JPEGFILE 150 of this program.
    bool LoadPicture();
    bool HasPicture() const { return m_pPicture != nullptr; }

protected:
    bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    IPicture* m_pPicture = nullptr;
    // HIMETRIC units, as the picture reports them.
    OLE_XSIZE_HIMETRIC m_nWidth = 0;
    OLE_YSIZE_HIMETRIC m_nHeight = 0;
};

// The preview mode: covers the host window with the picture and serves it
// until the host destroys it. Returns at once when the host does not exist.
void RunPreview(HWND hHost);
