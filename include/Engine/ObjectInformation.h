// What the diagnostics ask of a drawable scene object when it is picked on
// screen: its name, counts, position, a hit test and its visibility. Every
// instance lists itself with the default text object (Font::GetDefault) for
// as long as it lives, so the picker can walk all of them.
#pragma once

#include <d3dx9.h>

#include <string>

class CObjectInformation
{
public:
    CObjectInformation();
    // A copy is an object of its own and lists itself too.
    CObjectInformation(const CObjectInformation& other);
    CObjectInformation& operator=(const CObjectInformation& other);
    virtual ~CObjectInformation();

    virtual std::string GetName() = 0;
    virtual int GetVertexCount() = 0;
    virtual int GetFaceCount() = 0;
    virtual D3DXVECTOR3 GetPosition() const = 0;
    // Whether the back-buffer pixel hits the object, with the distance along
    // the pick ray.
    virtual bool HitTest(unsigned x, unsigned y, float* pDistance) = 0;
    virtual bool IsVisible() = 0;

    bool IsPickable() const { return m_bPickable; }

private:
    bool m_bPickable;
};
