// A loaded scene: the objects, materials, lights and cameras of its packs.
#pragma once

class Scene
{
public:
    // Told after every item a pack load turns into part of the scene, so a
    // loading screen can advance.
    class CLoadingProgressHandler
    {
    public:
        virtual void OnLoadingProgress(int itemIndex, int itemTotal) = 0;

    protected:
        ~CLoadingProgressHandler() = default;
    };
};
