// Something that draws with effects and must hear when an effect it may use
// was rebuilt from a changed file (materials re-select their effect, scenes
// re-register their material tuning). An observer registers with the
// program's effect manager for its whole life.
#pragma once

#include <memory>

class Effect;

class EffectUpdateObserver
{
public:
    // Registers with the program's effect manager, making it when needed.
    EffectUpdateObserver();
    EffectUpdateObserver(const EffectUpdateObserver& other);
    EffectUpdateObserver& operator=(const EffectUpdateObserver&) { return *this; }
    // Unregisters from the manager that exists; one deleted at device teardown
    // is not made again for that.
    virtual ~EffectUpdateObserver();

    virtual void OnEffectUpdate(const std::weak_ptr<Effect>& effect) = 0;
};
