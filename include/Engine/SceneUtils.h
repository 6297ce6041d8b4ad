// Free routines that reach up to the scene: a texture placed on the screen by
// tuning values, a blank material and the collection of an object subtree.
// Each builds into the library of what it reaches: the drawing into the
// framework, the material into the materials, the subtree into the scene.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

class Material;
class Object;
class TuningControl;

// Draws the texture at prefix.X, prefix.Y sized prefix.Width × prefix.Height
// with prefix.Alpha, while prefix.Enable is not 0. Missing values are created
// with their defaults (Enable 0, X 200, Y 10, Width and Height 300, Alpha 255).
void DrawTuningTexture(IDirect3DTexture9* pTexture, TuningControl* pTuning, std::string prefix);

// A new default material with every colour and the power set to zero. The
// caller owns it.
Material* CreateBlankMaterial();

// Appends the root and then, level by level, every object below it; returns
// the vector's size.
size_t CollectObjectTree(Object* pRoot, std::vector<Object*>* pOut);
