#include "Engine/SceneUtils.h"

#include "Engine/Material.h"

#include <cstring>

Material* CreateBlankMaterial()
{
    Material* pMaterial = new Material;
    std::memset(&pMaterial->m_Colours, 0, sizeof(pMaterial->m_Colours));
    return pMaterial;
}
