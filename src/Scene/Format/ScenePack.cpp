#include "Engine/ScenePack.h"

#include "Engine/Log.h"
#include "Engine/Storage.h"
#include "Engine/StorageFileInputStream.h"

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>

namespace
{
bool HasMoreData(google::protobuf::io::ZeroCopyInputStream* pInput)
{
    const void* pData = nullptr;
    int nSize = 0;
    while (pInput->Next(&pData, &nSize))
        if (nSize > 0)
            return true;
    return false;
}
} // namespace

bool ParseScenePack(google::protobuf::io::ZeroCopyInputStream* pInput, const char* pszPackName,
                    ScenePack::Scene* pScene)
{
    bool bParsed = false;
    bool bAtTotalLimit = false;
    {
        google::protobuf::io::CodedInputStream coded(pInput);
        // The one-argument form: this runtime has no warning threshold any
        // more.
        coded.SetTotalBytesLimit(ScenePackTotalBytesLimit);
        coded.SetRecursionLimit(ScenePackRecursionLimit);
        bParsed = pScene->ParseFromCodedStream(&coded);
        bAtTotalLimit = coded.BytesUntilTotalBytesLimit() == 0;
    }
    // The runtime takes its total limit for the end of the data: a longer
    // pack whose records happen to break exactly at the limit would parse as
    // a success, cut short. The coded stream has given back what it did not
    // use, so whatever the input still holds lies past the limit.
    if (bParsed && bAtTotalLimit && HasMoreData(pInput))
        bParsed = false;
    if (!bParsed)
        LogPrintf(&g_Log, "FAILED to parse scene file: %s\n", pszPackName);
    return bParsed;
}

std::unique_ptr<ScenePack::Scene> LoadScenePack(Storage::IStorage* pStorage, const char* pszPackName, bool* pbParsed)
{
    Storage::IStorageFile* pFile = pStorage->OpenFile(pszPackName);
    if (!pFile)
        return nullptr;
    auto pScene = std::make_unique<ScenePack::Scene>();
    bool bParsed = false;
    // The streams go before the file: the coded stream gives back what it
    // did not use on destruction, which seeks the file.
    {
        StorageFileInputStream input(pFile);
        bParsed = ParseScenePack(&input, pszPackName, pScene.get());
    }
    pStorage->CloseFile(pFile);
    if (pbParsed)
        *pbParsed = bParsed;
    return pScene;
}

D3DCOLORVALUE* CopyScenePackColor(D3DCOLORVALUE* pDest, const ScenePack::Color& src)
{
    pDest->r = src.r();
    pDest->g = src.g();
    pDest->b = src.b();
    pDest->a = src.a();
    return pDest;
}

D3DCOLORVALUE CopyScenePackColor(const ScenePack::Color& src)
{
    D3DCOLORVALUE color;
    return *CopyScenePackColor(&color, src);
}

D3DMATRIX* CopyScenePackMatrix(D3DMATRIX* pDest, const ScenePack::Matrix& src)
{
    const int nCount = std::min(src.values_size(), 16);
    std::copy_n(src.values().begin(), nCount, &pDest->m[0][0]);
    return pDest;
}
