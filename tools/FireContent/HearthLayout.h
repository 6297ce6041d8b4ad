#pragma once

// Where the hearth's pieces stand. Scene units: 200 to the metre (the metre
// dummies are 200 apart), z up, the camera looking along +y, so the draw
// pass's depth key (world y, largest first) runs from the back wall to the
// arch. The fire grate is centred on the origin with the floor at z = 0.

#include "PackContent.h"

namespace FireContent
{

namespace HearthLayout
{
const float kUnitsPerMetre = 200.0f;

// The camera looks down at the fire from a little above, the way one sees
// a hearth from an armchair; its aim point is the middle of the flames.
const Vec3 kAim(0.0f, 0.0f, 45.0f);
const float kCameraDistance = 720.0f;
const float kCameraTilt = 0.2269f; // 13 degrees down

// The projection both cameras carry (4:3, vertical field of view about
// 11.76 degrees, near 448.67, far 1233.38).
const float kProjection[16] = {7.28368f, 0, 0, 0, 0, 9.71157f, 0, 0, 0, 0, 1.57177f, 1, 0, 0, -705.21338f, 0};
// The refraction camera renders at 16:9.
const float kRefractionAspect = 16.0f / 9.0f;

// Depth keys: the ember bed sorts behind the logs, the back wall behind it.
const float kBackWallY = 130.0f;
const float kEmberBedKeyY = 60.0f;
// The arch stands in front of everything else of the hearth.
const float kArchY = -95.0f;
// The refraction grid: a plane in front of the whole hearth and beyond the
// near plane, covering the refraction camera's view.
const float kRefractionGridY = -200.0f;
const int kRefractionColumns = 104, kRefractionRows = 59;

Vec3 CameraPosition();
// Camera01's transform: local x right, y up, z backwards.
Matrix4 CameraTransform();
// Camera-space x / depth and y / depth of the edges of the view at the
// given aspect: half-width and half-height of the view at depth 1.
float ViewHalfWidth(float aspect);
float ViewHalfHeight();
// Where a ray from the camera through the view point (sx, sy in -1..1, y
// up) at aspect `aspect` meets the plane y = planeY.
Vec3 ViewRayOnPlaneY(float sx, float sy, float aspect, float planeY);
} // namespace HearthLayout

// The main pack without its images: the fourteen materials, the logs and
// their lava layers, the ember bed, the flames, the shimmer grid, the
// placeholders and both cameras.
PackContent MakeMainPackLayout();

// A style's parts pack without its image: back wall, grate and arch.
PackContent MakePartsPackLayout(int style);

} // namespace FireContent
