// Scene packs: one serialized ScenePack::Scene per .SSS file, read whole.
// The message classes are generated from Scene.proto at build time; this
// header adds the reader's limits, the parse entry and the copies into
// Direct3D types.
#pragma once

#include "Scene/Scene.pb.h"

#include <windows.h>

#include <d3d9types.h>

#include <memory>

namespace google
{
namespace protobuf
{
namespace io
{
class ZeroCopyInputStream;
}
}
}

namespace Storage
{
class IStorage;
}

// Packs carry their image files whole. The reader allows them 640 MiB and
// sets it itself: the runtime's own default has changed between versions.
const int ScenePackTotalBytesLimit = 671088640;
// Four levels are enough for the schema; the rest is headroom for unknown
// groups, which the runtime nests into the same budget.
const int ScenePackRecursionLimit = 100;

// Parses the whole stream as one scene (the message is cleared first) with the
// limits above. False when the stream is malformed, passes a limit or leaves a
// required field missing; the message then keeps what was read, and the
// failure is logged with the pack name.
bool ParseScenePack(google::protobuf::io::ZeroCopyInputStream* pInput, const char* pszPackName,
                    ScenePack::Scene* pScene);

// Opens the pack by name through the storage, parses it whole (as above)
// through a StorageFileInputStream and gives the file back. Null when the
// storage holds no such file; otherwise the scene, complete or, after a
// logged failure, holding what was read. *pbParsed, when given, tells which.
std::unique_ptr<ScenePack::Scene> LoadScenePack(Storage::IStorage* pStorage, const char* pszPackName,
                                                bool* pbParsed = nullptr);

// r, g, b, a in that order.
D3DCOLORVALUE* CopyScenePackColor(D3DCOLORVALUE* pDest, const ScenePack::Color& src);
D3DCOLORVALUE CopyScenePackColor(const ScenePack::Color& src);

// The values row by row; never more than the 16 a matrix holds, so a record
// with too many values cannot write past the destination. Callers check the
// record first (ValidateScenePackMatrix) where fewer values matter.
D3DMATRIX* CopyScenePackMatrix(D3DMATRIX* pDest, const ScenePack::Matrix& src);
