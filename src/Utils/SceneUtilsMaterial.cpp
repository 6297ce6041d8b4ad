#include "Engine/SceneUtils.h"

#include "Engine/Material.h"

#include <cstring>

Material* CreateBlankMaterial()
{
    Material* pMaterial = new Material;
    D3DMATERIAL9 none;
    std::memset(&none, 0, sizeof(none));
    pMaterial->SetD3DMaterial(none);
    return pMaterial;
}
