// Reading the elements of effect documents: names compared as the format
// wants them, children walked in document order.
#pragma once

#include <tinyxml.h>

#include <cstring>

namespace EffectXml
{
// Element names of effect documents ignore letter case; attribute names do not.
inline bool IsNamed(const TiXmlElement* pElement, const char* pszName)
{
    return _stricmp(pElement->Value(), pszName) == 0;
}

// Children in document order, for range-for.
class ChildElements
{
public:
    explicit ChildElements(const TiXmlNode* pParent) : m_pParent(pParent) {}

    struct Iterator
    {
        const TiXmlElement* p;
        const TiXmlElement* operator*() const { return p; }
        Iterator& operator++()
        {
            p = p->NextSiblingElement();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return p != other.p; }
    };
    Iterator begin() const { return {m_pParent->FirstChildElement()}; }
    Iterator end() const { return {nullptr}; }

private:
    const TiXmlNode* m_pParent;
};
} // namespace EffectXml
