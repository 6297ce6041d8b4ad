# Sources of the Scene library in this folder, by name (this file is
# included from src/).
# Scenes and scene objects: nodes, cameras, lights, meshes, geometric
# objects, the octree and render queue, loading and drawing.
torvella_sources(Scene
  SceneObject.cpp
  ObjectAnimation.cpp
  Camera.cpp
  GeometryTests.cpp
  FrustumClipper.cpp
  Light.cpp
  NoiseModifiers.cpp
  ControlledCamera.cpp
  ControlledCameraStates.cpp
  RoundControlledCamera.cpp
  Mesh.cpp
  MeshRender.cpp
  MeshTangents.cpp
  MeshPick.cpp
  MeshMender.cpp
  GeomObject.cpp
  GeomObjectRender.cpp
  GeomObjectQueries.cpp
  MeshAnimation.cpp
  RenderQueue.cpp
  Occluders.cpp
  Octree.cpp
  Scene.cpp
  SceneLoad.cpp
  SceneRender.cpp)
