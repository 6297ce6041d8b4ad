# Sources of this folder, by subsystem library: list them as
# ${CMAKE_CURRENT_LIST_DIR}/File.cpp (this file is included from src/).
# The device layer goes to Framework, effects to Effects, texture maps and the
# texture mixer to Materials.
list(APPEND TORVELLA_Framework_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DeviceObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceResources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceStateBindings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceStateManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceStateSelfTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceStateTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderToTexture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResourceManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TexturePixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CachedText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImmediateFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/D3DUtil.cpp)
list(APPEND TORVELLA_Effects_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EffectVariable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Pass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Technique.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Effect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectKeywords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectLoaderShaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectMeta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EffectManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LuaState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LuaMetaText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlTechniqueTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlTechnique.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlEffectTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlEffectClass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlEffect.cpp)
list(APPEND TORVELLA_Materials_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Material.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MaterialEffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MaterialVariables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneTextureCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TexMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TexMapCreate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextureMixer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TexMapLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextureFormats.cpp)
