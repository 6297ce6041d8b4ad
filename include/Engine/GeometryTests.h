// Geometry tests of the scene objects against frustum planes.
#pragma once

#include <d3dx9.h>

// True when no plane gives the point a negative distance a*x + b*y + c*z + d;
// a point on a plane is inside.
bool IsPointInFrustum(const D3DXPLANE planes[6], const D3DXVECTOR3& point);

// The six planes of a combined (view x projection) matrix, in the order left,
// right, top, bottom, near, far; not normalised, inside positive.
void ExtractFrustumPlanes(D3DXPLANE out[6], const D3DXMATRIX& m);
