#include "Engine/ObjectInformation.h"

#include "Engine/CachedText.h"
#include "Engine/Font.h"
#include "Engine/Singleton.h"

CObjectInformation::CObjectInformation() : m_bPickable(true)
{
    Font::GetDefault()->Register(this);
}

CObjectInformation::CObjectInformation(const CObjectInformation& other) : m_bPickable(other.m_bPickable)
{
    Font::GetDefault()->Register(this);
}

CObjectInformation& CObjectInformation::operator=(const CObjectInformation& other)
{
    m_bPickable = other.m_bPickable;
    return *this;
}

CObjectInformation::~CObjectInformation()
{
    // The default text object may be gone already when a scene outlives it
    // at exit; then there is no list left to leave.
    if (CDefaultText* pDefault = singleton<CDefaultText>::PeekInstance())
        pDefault->Unregister(this);
}
