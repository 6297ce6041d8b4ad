# Sources of the Framework library in this folder, by name (this file is
# included from src/).
# The device layer: the state cache, device objects and resources, buffer
# pools, render targets and texture pixels.
torvella_sources(Framework
  DdsImage.cpp
  DeviceObject.cpp
  DeviceResources.cpp
  DeviceStateBindings.cpp
  DeviceStateManager.cpp
  DeviceStateSelfTest.cpp
  DeviceStateTables.cpp
  RenderToTexture.cpp
  ResourceManager.cpp
  TexturePixels.cpp
  D3DUtil.cpp)
