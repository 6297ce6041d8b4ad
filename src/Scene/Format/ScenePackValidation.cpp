/*
 * Checks that the records of a parsed scene pack agree with themselves: buffer sizes with counts,
 * indices with vertices, key times with their order. Each validator stops at the first fault and
 * returns false through Refuse, which logs the owner's name and the reason; callers pass the false
 * on without logging again. Geometry, light and camera checks start with the shared object check,
 * and the mesh check measures its buffers with GetScenePackVertexSize. The records themselves are
 * not changed.
 */
#include "Engine/ScenePackValidation.h"

#include "Engine/Log.h"
#include "Engine/StringUtils.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace
{
// Position types of the vertex format (D3DFVF_POSITION_MASK) and the sizes
// they give, with D3DFVF_XYZW, the one that carries bit 14.
const DWORD kPositionMask = 0x400E;
// The same bits as D3DFVF_NORMAL, D3DFVF_PSIZE, D3DFVF_DIFFUSE and D3DFVF_SPECULAR.
const DWORD kNormal = 0x10;
const DWORD kPointSize = 0x20;
const DWORD kDiffuse = 0x40;
const DWORD kSpecular = 0x80;
// Triangle lists have 16-bit indices: they reach no vertex beyond this count.
const int32_t kMaxMeshVertices = 65535;
// Later frames of a vertex animation are read as position and normal.
const unsigned kAnimatedVertexBytes = 24;
const unsigned kMaxTextureSets = 8;
// Pack names are only claims too: escaped and cut, so that the log line stays
// one line of bounded length.
const size_t kMaxLoggedName = 200;

// Declared apart from its body because GCC does not take the format attribute on a definition.
bool Refuse(const std::string& record, const char* pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 2, 3)))
#endif
    ;

bool Refuse(const std::string& record, const char* pszFormat, ...)
{
    char szReason[512];
    va_list args;
    va_start(args, pszFormat);
    // Cuts the reason at 511 characters and still ends it with a null. Only the record name is
    // escaped below, so a caller that puts pack text into the reason has to escape it first.
    std::vsnprintf(szReason, sizeof(szReason), pszFormat, args);
    va_end(args);
    LogPrintf(&g_Log, "Refused scene record %s: %s\n", EscapeForLog(record, kMaxLoggedName).c_str(), szReason);
    return false;
}

unsigned PositionSize(DWORD fvf)
{
    // A combination without a case, such as 0x4004, gives 0, which the callers take as no
    // position.
    switch (fvf & kPositionMask)
    {
    case 0x002: return 12; // XYZ
    case 0x004: return 16; // XYZRHW
    case 0x006: return 16; // XYZB1
    case 0x008: return 20; // XYZB2
    case 0x00A: return 24; // XYZB3
    case 0x00C: return 28; // XYZB4
    case 0x00E: return 32; // XYZB5
    case 0x4002: return 16; // XYZW
    default: return 0;
    }
}

// Two bits per set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
unsigned TextureSetSize(DWORD fvf, unsigned nSet)
{
    static const unsigned kFloats[4] = {2, 3, 4, 1};
    // Set 1 has bits 18 and 19: 0x40000 gives code 1, three floats, 12 bytes.
    return kFloats[(fvf >> (16 + 2 * nSet)) & 3] * 4;
}

unsigned ReadIndex(const std::string& indices, size_t nAt)
{
    // Low byte first: 34 12 reads as 0x1234. Without the casts a byte from 0x80 up could be
    // sign-extended. The caller must have checked the length of the buffer.
    return static_cast<unsigned char>(indices[2 * nAt]) |
           static_cast<unsigned char>(indices[2 * nAt + 1]) << 8;
}
} // namespace

// Returns the bytes of one vertex, or 0 for a format that cannot be used. 0x112 is position,
// normal and one set of two floats: 12 + 12 + 8 = 32.
unsigned GetScenePackVertexSize(DWORD fvf)
{
    unsigned nSize = PositionSize(fvf);
    // Four bits can claim up to 15 sets, more than the eight that Direct3D 9 has.
    const unsigned nSets = (fvf >> 8) & 0xF;
    if (nSize == 0 || nSets > kMaxTextureSets)
        return 0;
    if (fvf & kNormal)
        nSize += 12;
    if (fvf & kPointSize)
        nSize += 4;
    if (fvf & kDiffuse)
        nSize += 4;
    if (fvf & kSpecular)
        nSize += 4;
    for (unsigned i = 0; i < nSets; ++i)
        nSize += TextureSetSize(fvf, i);
    return nSize;
}

bool ValidateScenePackMatrix(const ScenePack::Matrix& matrix, const std::string& owner)
{
    // CopyScenePackMatrix copies no more values than there are, so a short matrix would leave part
    // of its target unset.
    if (matrix.values_size() != 16)
        return Refuse(owner, "matrix of %d values, 16 expected", matrix.values_size());
    return true;
}

// Needs at least one key and strictly rising times: 0, 40, 80 passes, while 0, 40, 40 is refused
// at key 2.
bool ValidateScenePackObject(const ScenePack::ObjectProperties& object)
{
    if (object.matrixframe_size() == 0)
        return Refuse(object.name(), "no transform key");
    for (const ScenePack::MatrixFrame& frame : object.matrixframe())
        if (!ValidateScenePackMatrix(frame.matrix(), object.name()))
            return false;
    // Animation frames are counted in the differences of key times.
    for (int i = 1; i < object.matrixframe_size(); ++i)
        if (object.matrixframe(i).time() <= object.matrixframe(i - 1).time())
            return Refuse(object.name(), "key %d at %d ms does not follow key %d at %d ms", i,
                          object.matrixframe(i).time(), i - 1, object.matrixframe(i - 1).time());
    return true;
}

bool ValidateScenePackMesh(const ScenePack::Mesh& mesh, const std::string& owner, unsigned nIndex)
{
    const DWORD fvf = static_cast<DWORD>(mesh.vertexformat());
    const unsigned nStride = GetScenePackVertexSize(fvf);
    if (!mesh.has_vertexformat() || nStride == 0)
        return Refuse(owner, "mesh %u: vertex format 0x%lX has no position or too many texture sets", nIndex,
                      static_cast<unsigned long>(fvf));

    const int32_t nVertices = mesh.numvertices();
    if (nVertices > kMaxMeshVertices)
        return Refuse(owner, "mesh %u: %d vertices, more than 16-bit indices reach", nIndex, nVertices);
    // The sign is tested before the cast, and the product is formed in 64 bits so that it cannot
    // wrap. 100 vertices of 32 bytes need exactly 3200 bytes.
    if (nVertices < 0 || mesh.vertices().size() != static_cast<uint64_t>(nVertices) * nStride)
        return Refuse(owner, "mesh %u: %zu vertex bytes for %d vertices of %u bytes", nIndex,
                      mesh.vertices().size(), nVertices, nStride);

    const int32_t nIndices = mesh.numindices();
    // Three indices make a triangle and each takes two bytes: 36 indices need 72 bytes. Zero
    // indices pass.
    if (nIndices < 0 || nIndices % 3 != 0 || mesh.indices().size() != 2 * static_cast<uint64_t>(nIndices))
        return Refuse(owner, "mesh %u: %zu index bytes for %d indices", nIndex, mesh.indices().size(),
                      nIndices);
    for (int32_t i = 0; i < nIndices; ++i)
    {
        // ReadIndex does not check its position; the size test above keeps it inside the buffer.
        const unsigned nVertex = ReadIndex(mesh.indices(), i);
        if (nVertex >= static_cast<unsigned>(nVertices))
            return Refuse(owner, "mesh %u: index %d names vertex %u of %d", nIndex, i, nVertex, nVertices);
    }
    return true;
}

// The first pass checks each mesh alone, the second compares the frames with each other and so can
// rely on sound meshes.
bool ValidateScenePackGeomObject(const ScenePack::GeomObject& geomObject)
{
    if (!ValidateScenePackObject(geomObject.object()))
        return false;
    const std::string& name = geomObject.object().name();
    const int nFrames = geomObject.meshframe_size();
    for (int f = 0; f < nFrames; ++f)
    {
        const ScenePack::MeshFrame& frame = geomObject.meshframe(f);
        for (int m = 0; m < frame.mesh_size(); ++m)
            if (!ValidateScenePackMesh(frame.mesh(m), name, m))
                return false;
    }
    // With a single frame nothing is animated, so the vertices need no normal.
    if (nFrames < 2)
        return true;

    const ScenePack::MeshFrame& first = geomObject.meshframe(0);
    // Starts at frame 0, which trivially matches itself, because its vertex size has to be tested
    // too.
    for (int f = 0; f < nFrames; ++f)
    {
        const ScenePack::MeshFrame& frame = geomObject.meshframe(f);
        // Must come before the loop below, which looks up the same mesh number in the first frame.
        if (frame.mesh_size() != first.mesh_size())
            return Refuse(name, "frame %d has %d meshes, the first frame %d", f, frame.mesh_size(),
                          first.mesh_size());
        for (int m = 0; m < frame.mesh_size(); ++m)
        {
            const ScenePack::Mesh& mesh = frame.mesh(m);
            if (mesh.numvertices() != first.mesh(m).numvertices())
                return Refuse(name, "frame %d mesh %d has %d vertices, the first frame %d", f, m,
                              mesh.numvertices(), first.mesh(m).numvertices());
            if (GetScenePackVertexSize(static_cast<DWORD>(mesh.vertexformat())) < kAnimatedVertexBytes)
                return Refuse(name, "frame %d mesh %d: animated vertices need position and normal", f, m);
        }
    }
    return true;
}

bool ValidateScenePackLight(const ScenePack::Light& light)
{
    if (!ValidateScenePackObject(light.object()))
        return false;
    // The parse keeps an unknown type among the unknown fields and leaves the
    // field unset, so an unset type is what an out-of-range one looks like.
    if (!light.has_type() || !ScenePack::Light_Type_IsValid(light.type()))
        return Refuse(light.object().name(), "light type missing or not POINT, SPOT or DIRECTIONAL");
    return true;
}

// Stricter than the Camera constructor, which falls back to defaults when the projection has the
// wrong length.
bool ValidateScenePackCamera(const ScenePack::Camera& camera)
{
    return ValidateScenePackObject(camera.object()) &&
           ValidateScenePackMatrix(camera.projectionmatrix(), camera.object().name());
}

bool ValidateScenePackTextureMap(const ScenePack::TextureMap& map, const std::string& material)
{
    // A size of zero passes; only a missing or negative one is refused.
    if (!map.has_width() || !map.has_height() || map.width() < 0 || map.height() < 0)
        return Refuse(material, "texture map %s without a size", EscapeForLog(map.typename_(), kMaxLoggedName).c_str());
    return true;
}

bool ValidateScenePackMaterial(const ScenePack::Material& material)
{
    for (const ScenePack::TextureMap& map : material.texturemap())
        if (!ValidateScenePackTextureMap(map, material.name()))
            return false;
    return true;
}
