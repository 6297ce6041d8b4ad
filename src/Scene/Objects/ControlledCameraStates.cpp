// The controlled cameras' states file: ten 128-byte records back to back. It
// lives in a folder of the user's own, since a screensaver's working folder is
// usually the system folder, and is read as outside data: whole records only,
// each one checked before the camera may take it.
#include "Engine/ControlledCamera.h"

#include "Engine/Log.h"
#include "Engine/StringUtils.h"

#include <shlobj.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char kStatesFileName[] = "ControlledCameraStates.bin";
const char kProductFolder[] = "\\Zorvane\\Torvella 3D Screensaver\\";
const size_t kMaxLoggedPath = 300;

std::string g_StatesFile;

std::string DefaultStatesFile()
{
    char szFolder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szFolder)))
        return std::string();
    return std::string(szFolder) + kProductFolder + kStatesFileName;
}

// Makes every missing folder on the way to the file.
void MakeFolders(const std::string& filePath)
{
    for (size_t at = filePath.find_first_of("\\/", 3); at != std::string::npos;
         at = filePath.find_first_of("\\/", at + 1))
        CreateDirectoryA(filePath.substr(0, at).c_str(), nullptr);
}

bool AllFinite(const float* pValues, size_t nCount)
{
    for (size_t i = 0; i < nCount; ++i)
        if (!std::isfinite(pValues[i]))
            return false;
    return true;
}

bool AllFinite(const D3DXMATRIX& matrix)
{
    return AllFinite(&matrix._11, 16);
}

// Narrower than any lens: keeps the projection's scale far from the float
// range whatever the window's aspect. 0 means the camera keeps its own.
const float kMinFov = 1e-4f;
const float kMaxFov = 3.14159f;

// A state the cameras may take: every number usable, and the projection and
// the views that either camera builds from it finite. The numbers alone do
// not promise that: a tiny field of view, huge distances or a rotation that
// cannot be inverted well overflow in the matrices.
bool IsSoundState(const ControlledCameraState& state)
{
    if (state.m_Valid > 1)
        return false;
    if (!state.m_Valid)
        return true;
    const float scalars[] = {state.m_fFar, state.m_fNear, state.m_fFov, state.m_fRoll};
    if (!AllFinite(state.m_Position, 3) || !AllFinite(state.m_Pivot, 3) || !AllFinite(state.m_Look, 3) ||
        !AllFinite(state.m_Rotation, 16) || !AllFinite(scalars, 4) || !(state.m_fNear > 0.0f) ||
        !(state.m_fFar > state.m_fNear) || !(state.m_fFov == 0.0f || state.m_fFov >= kMinFov) ||
        !(state.m_fFov < kMaxFov))
        return false;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, state.m_fFov > 0.0f ? state.m_fFov : Camera::DefaultFov,
                               Camera::DefaultAspect, state.m_fNear, state.m_fFar);
    const D3DXVECTOR3 position(state.m_Position);
    D3DXMATRIX flyingView;
    if (!AllFinite(projection) ||
        (CControlledCamera::MakeView(D3DXMATRIX(state.m_Rotation), position, &flyingView) && !AllFinite(flyingView)))
        return false;
    D3DXVECTOR3 side, up;
    return AllFinite(CRoundControlledCamera::MakeView(position, D3DXVECTOR3(state.m_Pivot), D3DXVECTOR3(state.m_Look),
                                                      state.m_fRoll, &side, &up));
}
} // namespace

void SetControlledCameraStatesFile(const std::string& path)
{
    g_StatesFile = path;
}

std::string GetControlledCameraStatesFile()
{
    return g_StatesFile.empty() ? DefaultStatesFile() : g_StatesFile;
}

bool CControlledCamera::WriteStates(const std::string& fileName) const
{
    if (fileName.empty())
        return false;
    MakeFolders(fileName);
    // Written aside and then moved over the old file, so that a failed write
    // never leaves half a file behind.
    const std::string partial = fileName + ".new";
    FILE* pFile = std::fopen(partial.c_str(), "wb");
    if (!pFile)
    {
        LogPrintf(&g_Log, "Warning: could not write the camera states to %s\n",
                  EscapeForLog(fileName, kMaxLoggedPath).c_str());
        return false;
    }
    const bool bWritten = std::fwrite(m_States, sizeof(m_States), 1, pFile) == 1;
    const bool bClosed = std::fclose(pFile) == 0;
    if (!bWritten || !bClosed || !MoveFileExA(partial.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        DeleteFileA(partial.c_str());
        LogPrintf(&g_Log, "Warning: could not write the camera states to %s\n",
                  EscapeForLog(fileName, kMaxLoggedPath).c_str());
        return false;
    }
    return true;
}

void CControlledCamera::ReadStates(const std::string& fileName)
{
    if (fileName.empty())
        return;
    FILE* pFile = std::fopen(fileName.c_str(), "rb");
    if (!pFile)
        return;
    // One byte more than a whole file shows a file that is too long.
    BYTE data[StatesFileSize + 1];
    const size_t nSize = std::fread(data, 1, sizeof(data), pFile);
    std::fclose(pFile);
    if (nSize > StatesFileSize || nSize % sizeof(ControlledCameraState) != 0)
    {
        LogPrintf(&g_Log, "Warning: camera states file %s is not %u records of %u bytes; ignored\n",
                  EscapeForLog(fileName, kMaxLoggedPath).c_str(), static_cast<unsigned>(StateCount),
                  static_cast<unsigned>(sizeof(ControlledCameraState)));
        return;
    }
    const size_t nRecords = nSize / sizeof(ControlledCameraState);
    for (size_t i = 0; i < nRecords; ++i)
    {
        ControlledCameraState state;
        std::memcpy(&state, data + i * sizeof(state), sizeof(state));
        if (IsSoundState(state))
            m_States[i] = state;
        else
        {
            m_States[i] = ControlledCameraState{};
            LogPrintf(&g_Log, "Warning: camera state %u of %s is damaged; ignored\n", static_cast<unsigned>(i),
                      EscapeForLog(fileName, kMaxLoggedPath).c_str());
        }
    }
}
