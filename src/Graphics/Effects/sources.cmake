# Sources of the Effects library in this folder, by name (this file is
# included from src/).
# Effects: variables, passes and techniques, the effect loader and manager,
# Lua meta text and the control effects.
torvella_sources(Effects
  EffectVariable.cpp
  Pass.cpp
  Technique.cpp
  Effect.cpp
  EffectKeywords.cpp
  EffectLoader.cpp
  EffectLoaderShaders.cpp
  EffectMeta.cpp
  EffectManager.cpp
  LuaState.cpp
  LuaMetaText.cpp
  ControlTechniqueTables.cpp
  ControlTechnique.cpp
  ControlEffectTexts.cpp
  ControlEffectClass.cpp
  ControlEffect.cpp)
