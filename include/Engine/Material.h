// A scene material: its name, the fixed-function colour block and whether
// both faces are drawn. The choice of effect and technique, variable binding
// and blend modes come with the effect manager.
#pragma once

#include <d3d9.h>

#include <string>

class Material
{
public:
    // White diffuse and ambient, everything else zero; two-sided.
    Material();
    virtual ~Material() = default;

    // A copy: meshes and the hearth keep names of their own.
    std::string GetName() const { return m_Name; }

    std::string m_Name;
    // Diffuse, ambient, specular and emissive colours, then the specular
    // power, as the fixed-function pipeline takes them.
    D3DMATERIAL9 m_Colours;
    bool m_bTwoSided;
};
