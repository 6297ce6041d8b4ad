# Sources of the Materials library in this folder, by name (this file is
# included from src/).
# Materials and texture maps: material effects and variables, texture
# loading, formats and animation, the texture mixer.
torvella_sources(Materials
  Material.cpp
  MaterialEffect.cpp
  MaterialVariables.cpp
  SceneTextureCache.cpp
  TexMap.cpp
  TexMapCreate.cpp
  TextureMixer.cpp
  TexMapLoad.cpp
  TextureFormats.cpp)
