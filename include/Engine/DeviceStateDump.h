// Writes the whole Direct3D state of one draw into a folder of text files and
// images, so that a wrong-looking mesh can be examined offline: render
// states, texture-stage states, transforms, the bound textures as BMP files,
// the fixed-function material and the bound shaders. Nothing on the device
// is changed.
#pragma once

#include <d3d9.h>

#include <string>

// Creates the folder (an existing one is reused) and writes, replacing older
// files, RenderStates.txt, TextureStageStates.txt, Matrices.txt, the
// textures of the stages up to the first empty one (Texture_<stage>_<level>.bmp,
// cube faces as Texture_<stage>_<face>_<level>.bmp), Material.txt and
// Shaders.txt. A file that cannot be written is skipped.
void DumpDeviceState(const std::string& folder);
// The same for a folder that must be one safe-named folder directly inside
// root (as MakeSafeFileName leaves names): any other folder is refused and
// logged, so that nothing is written outside the dump folder. Returns
// whether the dump ran.
bool DumpDeviceStateInside(const std::string& root, const std::string& folder);

void DumpRenderStates(const std::string& path);
void DumpTextureStageStates(const std::string& path);
void DumpMatrices(const std::string& path);
void DumpTextures(const std::string& folder);
void DumpMaterial(const std::string& path);
void DumpShaders(const std::string& path);

// Names and value texts. A state outside the tables is "Undefined: <number>";
// a value its state's table lacks gives an empty text.
std::string RenderStateName(DWORD state);
std::string RenderStateValueText(DWORD state, DWORD value);
std::string TextureStageStateName(DWORD state);
std::string TextureStageStateValueText(DWORD state, DWORD value);
std::string SamplerStateName(DWORD state);
std::string SamplerStateValueText(DWORD state, DWORD value);
// "Undefined" for a transform outside the table.
std::string TransformName(DWORD transform);
// Rows of four "%f" values joined by ", ", each row ended by "\n".
std::string MatrixToText(const float values[16]);
