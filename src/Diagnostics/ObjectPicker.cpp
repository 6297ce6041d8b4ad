/*
 * Finds the object under the cursor, marks it as picked, toggles its visibility and prints its
 * details as console lines. The pick, the last pick's position and the camera data live in the
 * shared CDefaultText, whose list of CObjectInformation entries a Select request searches. Picks
 * are stored through StorePick, which keeps the debug flags on the object in step with the stored
 * pointers. BuildObjectInformation reads that pick back and does nothing without one; it adds the
 * camera distance once SetCamera has been given a camera.
 */
#include "Engine/ObjectPicker.h"

#include "Engine/CachedText.h"
#include "Engine/Camera.h"
#include "Engine/DebugInfo.h"
#include "Engine/Font.h"
#include "Engine/GeomObject.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/ObjectInformation.h"
#include "Engine/StringUtils.h"
#include "Engine/Technique.h"
#include "Engine/TexMap.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// The letters of the map slots, in slot order.
const char* const kMapLetters[] = {"D", "D", "D", "B", "E", "A", "L", "Da", "Ea", "P", "S"};

// The old pick loses its flags before the new one gets them, so storing the same object again
// leaves it marked. A null pObject just removes the mark.
void StorePick(CDefaultText* pDefault, GeomObject* pObject)
{
    if (pDefault->m_pPickedInformation)
        static_cast<GeomObject*>(pDefault->m_pPickedInformation)->ClearDebugFlags(DefaultFont::PickedDebugFlags);
    pDefault->m_pPickedInformation = pObject;
    pDefault->m_pPickedObject = pObject;
    if (pObject)
        pObject->SetDebugFlags(DefaultFont::PickedDebugFlags);
}

std::string MapLetters(const Material* pMaterial)
{
    std::string letters;
    // The slot number is also the index into kMapLetters, so the table needs an entry for each
    // slot up to MapId::Specular. Entries 0 to 2 share a letter: a material with slots 0 and 1
    // filled gives "DD".
    for (int slot = MapId::Diffuse; slot <= MapId::Specular; ++slot)
        if (pMaterial->GetEffect().IsMapPresent(slot))
            letters += kMapLetters[slot];
    return letters;
}

D3DXCOLOR ToColour(const D3DCOLORVALUE& value)
{
    return D3DXCOLOR(value.r, value.g, value.b, value.a);
}
} // namespace

// Returns null when nothing is picked, as the cast keeps a null pointer null.
GeomObject* DefaultFont::GetPickedObject()
{
    // Only geometric objects are ever stored as the pick.
    return static_cast<GeomObject*>(Font::GetDefault()->m_pPickedInformation);
}

void DefaultFont::SetPickedObject(GeomObject* pObject)
{
    StorePick(Font::GetDefault(), pObject);
}

void DefaultFont::ReloadFont()
{
    Font::GetDefault()->ReloadFont();
}

void DefaultFont::SetCamera(Camera* pCamera)
{
    // A null camera leaves the previous one and its vectors in place.
    if (!pCamera)
        return;
    CDefaultText* pDefault = Font::GetDefault();
    // The pointer is kept besides the values read here, because BuildObjectInformation asks the
    // camera for its position at the time of printing. The camera must still exist then.
    pDefault->m_pCamera = pCamera;
    pDefault->m_CameraPosition = *pCamera->GetPosition();
    pDefault->m_CameraUp = pCamera->GetUpVector();
    pDefault->m_CameraRight = pCamera->GetRightVector();
    pDefault->m_CameraView = pCamera->GetViewMatrix();
}

void DefaultFont::Pick(PickRequest request)
{
    CDefaultText* pDefault = Font::GetDefault();
    if (request.m_nKind == PickRequest::ToggleVisibility)
    {
        GeomObject* pPicked = GetPickedObject();
        if (!pPicked)
            return;
        // The children take the picked object's new state instead of each flipping its own, so a
        // group of mixed visibility ends up alike. Children of other types are passed over.
        const bool bVisible = !pPicked->IsVisible();
        pPicked->SetVisible(bVisible, false);
        for (Object* pChild : pPicked->GetChildren())
            if (pChild->GetType() == ObjectType::GeomObject)
                static_cast<GeomObject*>(pChild)->SetVisible(bVisible, true);
        return;
    }
    if (request.m_nKind != PickRequest::Select)
        return;

    // A click at another point starts afresh: no list index equals -1, so the search below settles
    // on the nearest hit.
    if (request.m_nX != pDefault->m_nLastPickX || request.m_nY != pDefault->m_nLastPickY)
        pDefault->m_nPickedIndex = -1;
    // Hits by distance; stable, so equal distances keep the list's order.
    std::vector<std::pair<float, int>> hits;
    int index = 0;
    for (CObjectInformation* pEntry : pDefault->m_ObjectInformation)
    {
        // Reset for each entry, so a hit that reports no distance is dropped by the test for more
        // than zero.
        float distance = 0.0f;
        // A point off the left or top of the screen hits nothing.
        if (pEntry->IsPickable() && request.m_nX >= 0 && request.m_nY >= 0 &&
            pEntry->HitTest(static_cast<unsigned>(request.m_nX), static_cast<unsigned>(request.m_nY), &distance) &&
            distance > 0.0f)
            hits.emplace_back(distance, index);
        // Entries that were not hit count too, since the index is later used to step through the
        // whole list.
        ++index;
    }
    // A click on nothing keeps the present pick.
    if (hits.empty())
        return;
    std::stable_sort(hits.begin(), hits.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first < b.first; });

    // The hit after the last pick's, or the nearest: repeated clicks cycle
    // from near to far.
    size_t candidate = 0;
    // With sorted hits (2.0, 4), (3.5, 1), (9.0, 7) and a last index of 1, the match at i = 1
    // makes candidate 2, which is entry 7. The last hit is left out of the loop, so after entry 7
    // candidate stays 0 and the cycle wraps to entry 4.
    for (size_t i = 0; i + 1 < hits.size(); ++i)
        if (hits[i].second == pDefault->m_nPickedIndex)
        {
            candidate = i + 1;
            break;
        }
    const int chosen = hits[candidate].second;
    pDefault->m_nPickedIndex = chosen;
    CObjectInformation* pEntry = *std::next(pDefault->m_ObjectInformation.begin(), chosen);
    // Choosing the present pick again removes it. With a single object under the cursor, repeated
    // clicks therefore switch its pick off and on.
    if (pEntry == pDefault->m_pPickedInformation)
    {
        StorePick(pDefault, nullptr);
        return;
    }
    // An entry that is no GeomObject casts to null and clears the pick; its index is already
    // stored, so the next click at this point moves on past it.
    StorePick(pDefault, dynamic_cast<GeomObject*>(pEntry));
    pDefault->m_nLastPickX = request.m_nX;
    pDefault->m_nLastPickY = request.m_nY;
}

void DefaultFont::BuildObjectInformation()
{
    CDefaultText* pDefault = Font::GetDefault();
    GeomObject* pObject = GetPickedObject();
    if (!pObject)
        return;
    // Cleared only after the check for a pick, so the old text stays when there is none.
    pDefault->m_Text.Clear();
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    const std::string name = static_cast<CObjectInformation*>(pObject)->GetName();
    pDebug->AddConsoleLine("Object: %s", name.c_str());
    const D3DXVECTOR3 position = static_cast<const CObjectInformation*>(pObject)->GetPosition();
    pDebug->AddConsoleLine("Position: %f, %f, %f", static_cast<double>(position.x), static_cast<double>(position.y),
                           static_cast<double>(position.z));
    pDebug->AddConsoleLine("Animation time: %f", static_cast<double>(pObject->GetAnimationTime()));
    if (pDefault->m_pCamera)
    {
        const D3DXVECTOR3 offset = position - *pDefault->m_pCamera->GetPosition();
        pDebug->AddConsoleLine("Distance from camera: %f", static_cast<double>(D3DXVec3Length(&offset)));
    }
    if (Object* pParent = pObject->GetParent())
        pDebug->AddConsoleLine("Parent: %s", pParent->GetName().c_str());
    pDebug->AddConsoleLine("Visible: %s", pObject->IsVisible() ? "true" : "false");

    for (size_t i = 0; i < pObject->GetMeshCount(); ++i)
    {
        const Mesh* pMesh = pObject->GetMesh(static_cast<unsigned>(i));
        Material* pMaterial = pMesh->GetMaterial();
        const std::string header =
            FormatString("Mesh %u: [faces: %u   vertices: %u", static_cast<unsigned>(i), pMesh->GetFaceCount(),
                         static_cast<unsigned>(pMesh->GetVertexCount()));
        std::string line = header;
        if (pMaterial)
        {
            // Names and metadata are passed as arguments to %s, so that a percent sign inside them
            // is printed and not read as a format.
            pDebug->AddConsoleLine("%s", (header + "   material: " + pMaterial->GetName() + "   maps: " +
                                          MapLetters(pMaterial))
                                             .c_str());
            line = "   effect: " + pMaterial->GetEffect().GetName();
        }
        pDebug->AddConsoleLine("%s", line.c_str());
        pDebug->AddConsoleLine("%s", ("   format: " + DescribeVertexFormat(pMesh) + "\n").c_str());
        if (pMaterial)
        {
            const D3DMATERIAL9& colours = pMaterial->GetD3DMaterial();
            pDebug->AddConsoleLine("   material props: (D %s, A %s, S %s)",
                                   FormatColor(ToColour(colours.Diffuse)).c_str(),
                                   FormatColor(ToColour(colours.Ambient)).c_str(),
                                   FormatColor(ToColour(colours.Specular)).c_str());
            // Drops the effect text printed above, so that the closing line holds the metadata, or
            // the bracket alone when there is none.
            line.clear();
            if (!pMaterial->GetMetadata().is_null())
                line = "   metadata: " + pMaterial->GetMetadata().dump();
        }
        pDebug->AddConsoleLine("%s", (line + "]").c_str());
    }
}

// Builds the text from the FVF bits first, then adds what those bits do not tell: tangents wanted
// by the effect's chosen technique, and the skinning stream. An FVF of XYZ, NORMAL and one default
// texture set gives "S: POSITION NORMAL TEXCOORD0(2) ".
std::string DescribeVertexFormat(const Mesh* pMesh)
{
    const DWORD fvf = pMesh->GetFVF();
    std::string text = "S: ";
    switch (fvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ:
        text += "POSITION ";
        break;
    case D3DFVF_XYZRHW:
        text += "POSITION_RHW ";
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // The blend formats are two apart from XYZB1 on, so XYZB3 gives (10 - 6) / 2 + 1 = 3.
        text += FormatString("POSITION_B%u ", static_cast<unsigned>(((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2 + 1));
        break;
    case D3DFVF_XYZW:
        text += "POSITION_W ";
        break;
    default:
        break;
    }
    if (fvf & D3DFVF_NORMAL)
        text += "NORMAL ";
    if (fvf & D3DFVF_DIFFUSE)
        text += "COLOR0 ";
    if (fvf & D3DFVF_SPECULAR)
        text += "COLOR1 ";
    const int sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (int i = 0; i < sets; ++i)
    {
        // Two bits per set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
        static const int kSizes[4] = {2, 3, 4, 1};
        // Set 1 has its size in bits 18 and 19; a value of 1 there prints "TEXCOORD1(3) ". The
        // eight sets an FVF allows end at bit 31.
        text += FormatString("TEXCOORD%i(%i) ", i, kSizes[(fvf >> (16 + 2 * i)) & 3]);
    }
    if (Material* pMaterial = pMesh->GetMaterial())
    {
        const Technique* pTechnique = pMaterial->GetEffect().GetChosenTechnique();
        if (pTechnique && pTechnique->NeedsTangents())
            text += " S: TANGENT BINORMAL ";
    }
    if (pMesh->IsSkinningEnabled() && pMesh->GetBlendStream())
        text += " S: TEXCOORD0(3) BLENDINDICES ";
    return text;
}

std::string FormatColor(const D3DXCOLOR& colour)
{
    return FormatString("%.2f %.2f %.2f %.2f", static_cast<double>(colour.r), static_cast<double>(colour.g),
                        static_cast<double>(colour.b), static_cast<double>(colour.a));
}
