// Small packs built in code (every record kind once, all arrays consistent)
// and what the checks wrote to the log.
#pragma once

#include "Engine/ScenePack.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ScenePackTesting
{
void SetColor(ScenePack::Color* pColor, float r, float g, float b, float a);

// The identity, or 16 values 0..15 when bCounting is set.
void SetMatrix(ScenePack::Matrix* pMatrix, bool bCounting = false);

// Name, root parent and one key at time 0.
void SetObject(ScenePack::ObjectProperties* pObject, const std::string& name);

// nVertices vertices of the format, zero-filled, and the indices as given.
void SetMesh(ScenePack::Mesh* pMesh, uint32_t fvf, int nVertices, const std::vector<uint16_t>& indices);

// One image, one material with one map, one quad object (format 0x112), one
// placeholder, one light, one camera and an environment.
ScenePack::Scene MakeSmallScene();

// The small scene with its light's type written as the given number, which
// the classes themselves would refuse to set.
std::string SerializeWithLightType(int nType);

// Wire pieces: a varint, and a length-delimited field of a one-byte tag.
std::string Varint(uint64_t value);
std::string Field(uint8_t tag, const std::string& payload);

// The text a call wrote to the program log, without the time stamps.
std::string LoggedBy(const std::function<void()>& call);
} // namespace ScenePackTesting
