// Helpers of the scene-node tests: placing a camera as a look-at view would,
// matrices compared with a tolerance, and object records with keys.
#pragma once

#include "Engine/Camera.h"
#include "Engine/ScenePack.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <string>
#include <utility>
#include <vector>

namespace SceneTesting
{
// The camera's node looks along its -z axis, so its world matrix is the
// inverse view with the third row negated.
inline D3DXMATRIX LookAtWorld(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up)
{
    D3DXMATRIX view, world;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixInverse(&world, nullptr, &view);
    world._31 = -world._31;
    world._32 = -world._32;
    world._33 = -world._33;
    world._34 = -world._34;
    return world;
}

// Sets the camera's world matrix and brings its view up to date.
inline void PlaceCamera(Camera& camera, const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up)
{
    camera.SetWorldMatrix(LookAtWorld(eye, at, up));
    camera.UpdateView();
}

inline D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

inline void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-4f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " column " << c;
}

inline void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void SetRecordMatrix(ScenePack::Matrix* pMatrix, const D3DXMATRIX& m)
{
    pMatrix->clear_values();
    for (int i = 0; i < 16; ++i)
        pMatrix->add_values(static_cast<const float*>(m)[i]);
}

// A record of that name whose keys are (time in ms, matrix) pairs.
inline ScenePack::ObjectProperties MakeObjectRecord(const std::string& name,
                                                    const std::vector<std::pair<int, D3DXMATRIX>>& keys,
                                                    int animEnd = 0)
{
    ScenePack::ObjectProperties record;
    record.set_name(name);
    record.set_parentname("Scene Root");
    record.set_animtimestart(0);
    record.set_animtimeend(animEnd);
    for (const auto& key : keys)
    {
        ScenePack::MatrixFrame* pFrame = record.add_matrixframe();
        pFrame->set_time(key.first);
        SetRecordMatrix(pFrame->mutable_matrix(), key.second);
    }
    return record;
}
} // namespace SceneTesting
