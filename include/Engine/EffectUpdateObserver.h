// Something that draws with effects and must hear when an effect it may use
// was rebuilt from a changed file (materials re-select their effect, scenes
// re-register their material tuning).
#pragma once

#include <memory>

class Effect;

class EffectUpdateObserver
{
public:
    virtual ~EffectUpdateObserver() = default;
    virtual void OnEffectUpdate(const std::weak_ptr<Effect>& effect) = 0;
};
