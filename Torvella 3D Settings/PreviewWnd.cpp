/*
 * Shows one picture in a child window of another window and keeps it painted until that window
 * goes away. RunPreview creates the window, loads the picture and pumps messages; WM_PAINT draws
 * the picture with the size LoadPicture stored, and WM_DESTROY posts the quit message that ends
 * the loop.
 */
#include "PreviewWnd.h"

#include "SettingsResources.h"

#include <cstring>

// The base destructor runs after this and unbinds the object before destroying the window, so no
// paint message can reach the released picture.
CPreviewWnd::~CPreviewWnd()
{
    if (m_pPicture)
        m_pPicture->Release();
}

bool CPreviewWnd::LoadPicture()
{
    HMODULE hModule = GetModuleHandleA(nullptr);
    HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCEA(IDR_PREVIEW_PICTURE), "JPEGFILE");
    HGLOBAL hData = hResource ? LoadResource(hModule, hResource) : nullptr;
    const void* pData = hData ? LockResource(hData) : nullptr;
    if (!pData)
        return false;
    const DWORD dwSize = SizeofResource(hModule, hResource);
    // The stream needs a movable global block, which resource memory is not, so the bytes are
    // copied into one.
    HGLOBAL hMemory = GlobalAlloc(GMEM_MOVEABLE, dwSize);
    if (!hMemory)
        return false;
    void* pMemory = GlobalLock(hMemory);
    if (!pMemory)
    {
        GlobalFree(hMemory);
        return false;
    }
    std::memcpy(pMemory, pData, dwSize);
    GlobalUnlock(hMemory);

    // The stream owns the memory from here on.
    IStream* pStream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(hMemory, TRUE, &pStream)))
    {
        GlobalFree(hMemory);
        return false;
    }
    // Released before the pointer is overwritten, or the old picture would leak. Failures above
    // this point keep the old picture; a failure below leaves none.
    if (m_pPicture)
    {
        m_pPicture->Release();
        m_pPicture = nullptr;
    }
    const HRESULT hr =
        OleLoadPicture(pStream, LONG(dwSize), FALSE, IID_IPicture, reinterpret_cast<void**>(&m_pPicture));
    pStream->Release();
    if (FAILED(hr) || !m_pPicture)
    {
        m_pPicture = nullptr;
        return false;
    }
    m_pPicture->get_Width(&m_nWidth);
    m_pPicture->get_Height(&m_nHeight);
    return true;
}

bool CPreviewWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM /*wParam*/, LPARAM /*lParam*/,
                                       LRESULT* pResult)
{
    switch (uMsg)
    {
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without a picture, because they mark the area as
        // painted; otherwise WM_PAINT would keep coming.
        HDC hDC = BeginPaint(hWnd, &ps);
        RECT rc;
        GetClientRect(hWnd, &rc);
        // HIMETRIC runs upwards: starting at the picture's height with a
        // negative extent puts its top row at the top.
        if (m_pPicture)
            m_pPicture->Render(hDC, 0, 0, rc.right, rc.bottom, 0, m_nHeight, m_nWidth, -m_nHeight, nullptr);
        EndPaint(hWnd, &ps);
        *pResult = 0;
        return true;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        *pResult = 0;
        return true;
    default:
        return false;
    }
}

void RunPreview(HWND hHost)
{
    RECT rc = {};
    if (!IsWindow(hHost) || !GetClientRect(hHost, &rc))
        return;
    const DWORD dwStyle = WS_CHILD | WS_VISIBLE;
    AdjustWindowRect(&rc, dwStyle, FALSE);
    static CPreviewWnd s_Preview;
    if (!s_Preview.Create(hHost, rc, dwStyle))
        return;
    // The result is not needed: without a picture the window still runs and paints nothing.
    s_Preview.LoadPicture();
    ShowWindow(s_Preview.m_hWnd, SW_SHOW);
    MSG msg;
    for (;;)
    {
        const BOOL bResult = GetMessageA(&msg, nullptr, 0, 0);
        if (bResult == 0)
            break;
        if (bResult == -1)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
