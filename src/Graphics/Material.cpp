/*
 * Starts a material as two-sided, with white diffuse and ambient colours.
 */
#include "Engine/Material.h"

#include <cstring>

Material::Material() : m_bTwoSided(true)
{
    std::memset(&m_Colours, 0, sizeof(m_Colours));
    m_Colours.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m_Colours.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
}
