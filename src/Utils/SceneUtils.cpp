#include "Engine/SceneUtils.h"

#include "Engine/SceneObject.h"

size_t CollectObjectTree(Object* pRoot, std::vector<Object*>* pOut)
{
    // The vector is its own queue: children are appended behind the entries
    // still to visit, so the tree comes out breadth first. Indices, not
    // iterators: appending may move the storage.
    pOut->push_back(pRoot);
    for (size_t i = 0; i < pOut->size(); ++i)
    {
        Object* pObject = (*pOut)[i];
        if (!pObject)
            continue;
        for (Object* pChild : pObject->GetChildren())
            pOut->push_back(pChild);
    }
    return pOut->size();
}
