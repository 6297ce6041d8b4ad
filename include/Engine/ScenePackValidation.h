// Checks of scene pack records before anything trusts their arrays. A pack
// comes from outside: its counts, lengths and indices are only claims. Each
// check returns false for a record that would make a reader step outside its
// data and then writes one log line naming the record (its name escaped) and
// the broken rule; the loader skips that record and goes on with the next.
#pragma once

#include "Engine/ScenePack.h"

#include <windows.h>

#include <string>

// Bytes per vertex of a flexible vertex format, computed as the Direct3D
// extension library does; 0 for a code without a position or with more
// texture sets than a vertex can have.
unsigned GetScenePackVertexSize(DWORD fvf);

// Exactly 16 values. owner names the record that holds the matrix.
bool ValidateScenePackMatrix(const ScenePack::Matrix& matrix, const std::string& owner);

// At least one transform key, every key matrix whole, key times increasing.
bool ValidateScenePackObject(const ScenePack::ObjectProperties& object);

// A vertex format with a position; at most 65535 vertices (what 16-bit
// indices reach); vertex bytes = numVertices x vertex size; index bytes =
// 2 x numIndices with numIndices a multiple of 3; every index below
// numVertices.
// nIndex is the mesh's place in its frame, for the log.
bool ValidateScenePackMesh(const ScenePack::Mesh& mesh, const std::string& owner, unsigned nIndex);

// The object's properties and every mesh of every frame; the later frames of
// a vertex animation repeat the first frame's meshes with the same vertex
// counts and carry at least position and normal per vertex.
bool ValidateScenePackGeomObject(const ScenePack::GeomObject& geomObject);

// The object's properties and a type of POINT, SPOT or DIRECTIONAL.
bool ValidateScenePackLight(const ScenePack::Light& light);

// The object's properties and a whole projection matrix.
bool ValidateScenePackCamera(const ScenePack::Camera& camera);

// Width and height present and not negative.
bool ValidateScenePackTextureMap(const ScenePack::TextureMap& map, const std::string& material);

// Every texture map of the material.
bool ValidateScenePackMaterial(const ScenePack::Material& material);
