// Picking a geometric object on screen and describing it in the debug
// collector's console. These work on the default text object's list of
// pickable objects (Font::GetDefault); they need scene objects, so they are
// built with the scene, above the collector.
#pragma once

#include <d3dx9.h>

#include <string>

class Camera;
class GeomObject;
class Mesh;

// What a click asks of the picker.
struct PickRequest
{
    enum Kind
    {
        Select = 0,
        // Shows or hides the picked object and its geometric children.
        ToggleVisibility = 1,
    };
    int m_nKind;
    int m_nX;
    int m_nY;
};

namespace DefaultFont
{
// The debug drawing a picked object gets: axes, box, labels, mesh vectors.
const unsigned long PickedDebugFlags = 0x3f;

GeomObject* GetPickedObject();
// Moves the pick's debug drawing from the previous object to this one (may
// be null).
void SetPickedObject(GeomObject* pObject);
// Ignored when null.
void SetCamera(Camera* pCamera);
// Select: of the pickable objects the point hits (in front of the camera),
// the nearest is picked; clicking the same point again picks the next
// farther one, and clicking the picked object's turn again unpicks it.
void Pick(PickRequest request);
// The picked object's name, place, visibility and meshes as console lines.
void BuildObjectInformation();
// The default text object's font loaded again (CDefaultText::ReloadFont).
void ReloadFont();
} // namespace DefaultFont

// The mesh's vertex layout as its semantics, e.g. "S: POSITION NORMAL TEXCOORD0(2) ".
std::string DescribeVertexFormat(const Mesh* pMesh);
// "r g b a" with two decimals each.
std::string FormatColor(const D3DXCOLOR& colour);
