// The scene node as far as the layers below the scene need it: the ordered
// list of child objects, which they read by index and never change. The scene
// library grows this into the full node (transforms, kinds, update).
#pragma once

#include <string>
#include <vector>

class Object
{
public:
    explicit Object(const std::string& name = std::string()) : m_Name(name) {}
    virtual ~Object() = default;

    const std::string& GetName() const { return m_Name; }

    std::vector<Object*> m_Children;

protected:
    std::string m_Name;
};
