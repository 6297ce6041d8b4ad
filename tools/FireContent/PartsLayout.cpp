// The three pieces of a hearth style: the back wall behind the fire, the
// grate the logs lie in and the arch that frames the opening.

#include "HearthLayout.h"

#include "HearthPartImages.h"

#include <cmath>
#include <cstdio>

namespace FireContent
{

using namespace HearthLayout;

namespace
{
const char* const kStyleNames[3] = {"rustic", "traditional", "victorian"};
const float kInset = 4.0f;             // texels kept inside an atlas region
const int kClampBoth = 40;            // clamp in u and v (address bits 2-5)

// Atlas coordinates of a point (fx, fy in 0..1) of a region.
void RegionUv(const PartsAtlas::Rect& r, float fx, float fy, PackVertex& v)
{
    v.u0 = (float(r.x) + kInset + fx * (float(r.width) - 2 * kInset)) / PartsAtlas::kSize;
    v.v0 = (float(r.y) + kInset + fy * (float(r.height) - 2 * kInset)) / PartsAtlas::kSize;
}

PackVertex At(const Vec3& p, const PartsAtlas::Rect& r, float fx, float fy)
{
    PackVertex v;
    v.position = p;
    RegionUv(r, fx, fy, v);
    return v;
}

PackObject BackWall(int style, const std::string& material)
{
    PackObject o;
    o.name = "Back0" + std::to_string(style + 1);
    o.hasMesh = true;
    const Vec3 origin(0, kBackWallY, 0);
    o.transform = Matrix4::Translation(origin);
    PackMesh& mesh = o.mesh;
    mesh.material = material;
    const float x0 = -230, x1 = 230, z0 = -10, z1 = 200;
    mesh.AddVertex(At(Vec3(x0, 0, z0), PartsAtlas::kBackWall, 0, 1));
    mesh.AddVertex(At(Vec3(x1, 0, z0), PartsAtlas::kBackWall, 1, 1));
    mesh.AddVertex(At(Vec3(x1, 0, z1), PartsAtlas::kBackWall, 1, 0));
    mesh.AddVertex(At(Vec3(x0, 0, z1), PartsAtlas::kBackWall, 0, 0));
    Vec3 eye = CameraPosition() - origin;
    mesh.AddTriangleFacing(0, 1, 2, eye);
    mesh.AddTriangleFacing(0, 2, 3, eye);
    mesh.ComputeNormals();
    return o;
}

// The arch: seven stations from the left foot over the crown to the right
// foot, each an inner point on the opening and an outer point beyond the
// edge of the widest view, so the arch frames the picture at any aspect up
// to 16:9.
PackObject Arch(int style, const std::string& material)
{
    PackObject o;
    o.name = "Arc0" + std::to_string(style + 1);
    o.hasMesh = true;
    const Vec3 origin(0, kArchY, 0);
    o.transform = Matrix4::Translation(origin);
    PackMesh& mesh = o.mesh;
    mesh.material = material;

    const float jamb = 0.86f * ViewRayOnPlaneY(1, 0, 4.0f / 3.0f, kArchY).x;
    const float top = ViewRayOnPlaneY(0, 1, 4.0f / 3.0f, kArchY).z;
    const float bottom = ViewRayOnPlaneY(0, -1, 4.0f / 3.0f, kArchY).z;
    const float spring = bottom + 0.66f * (top - bottom), crown = bottom + 0.92f * (top - bottom);
    const float feet = std::min(bottom, 0.0f) - 15.0f;
    const float outerX = ViewRayOnPlaneY(1, -1, 16.0f / 9.0f, kArchY).x + 30.0f, outerTop = top + 50.0f;
    const float innerX[7] = {-jamb, -jamb, -0.55f * jamb, 0, 0.55f * jamb, jamb, jamb};
    const float innerZ[7] = {feet, spring, spring + 0.78f * (crown - spring), crown,
                             spring + 0.78f * (crown - spring), spring, feet};
    const float outerXs[7] = {-outerX, -outerX, -0.8f * outerX, 0, 0.8f * outerX, outerX, outerX};
    const float outerZ[7] = {feet, spring + 10.0f, outerTop, outerTop, outerTop, spring + 10.0f, feet};

    float length[7] = {0};
    for (int s = 1; s < 7; ++s)
        length[s] = length[s - 1] + std::hypot(innerX[s] - innerX[s - 1], innerZ[s] - innerZ[s - 1]);
    for (int s = 0; s < 7; ++s)
    {
        float along = length[s] / length[6];
        mesh.AddVertex(At(Vec3(innerX[s], 0, innerZ[s]), PartsAtlas::kArch, along, 0));
        mesh.AddVertex(At(Vec3(outerXs[s], 0, outerZ[s]), PartsAtlas::kArch, along, 1));
    }
    Vec3 eye = CameraPosition() - origin;
    for (int s = 0; s + 1 < 7; ++s)
    {
        int i0 = s * 2, o0 = i0 + 1, i1 = i0 + 2, o1 = i0 + 3;
        mesh.AddTriangleFacing(i0, o0, o1, eye);
        mesh.AddTriangleFacing(i0, o1, i1, eye);
    }
    mesh.ComputeNormals();
    return o;
}

// The grate's basket: bars bent in a U from the back rail down under the
// logs and up to the front rail. It is one sheet seen from the room, so
// every part of it faces the camera: the outside of the front, the inside
// of the floor and of the back.
void AddBasket(PackMesh& mesh, int stations, float wobble)
{
    const float halfLength = 82.0f;
    std::vector<Vec3> profile;
    for (int s = 0; s < stations; ++s)
    {
        float phi = kPi * float(s) / float(stations - 1);
        float jitter = wobble * std::sin(float(s) * 2.3f) * std::sin(phi);
        // The grate is drawn after everything else, flames included, so no
        // part of it may stand behind a flame: the back stays low, hidden
        // behind the logs, and the front below the logs' tops.
        float rise = std::cos(phi) > 0 ? 12.0f : 16.0f;
        profile.push_back(Vec3(0, 41.0f * std::cos(phi) + jitter, 5.0f + rise * (1.0f - std::sin(phi)) + 0.5f * jitter));
    }
    std::vector<float> along(profile.size(), 0.0f);
    for (size_t s = 1; s < profile.size(); ++s)
    {
        Vec3 d = profile[s] - profile[s - 1];
        along[s] = along[s - 1] + std::sqrt(Dot(d, d));
    }
    const int base = int(mesh.vertices.size());
    for (int s = 0; s < stations; ++s)
        for (int side = 0; side < 2; ++side)
        {
            Vec3 p = profile[size_t(s)] + Vec3(side ? halfLength : -halfLength, 0, 0);
            // Half the region across the grate: bars a hand's width apart.
            mesh.AddVertex(At(p, PartsAtlas::kGrateFront, 0.5f * float(side), along[size_t(s)] / along.back()));
        }
    const Vec3 eye = CameraPosition();
    for (int s = 0; s + 1 < stations; ++s)
    {
        int a = base + s * 2, b = a + 1, c = a + 3, d = a + 2;
        mesh.AddTriangleFacing(a, b, c, eye);
        mesh.AddTriangleFacing(a, c, d, eye);
    }
}

// A closed block of solid metal (a leg), eight shared corners.
void AddBlock(PackMesh& mesh, const Vec3& lo, const Vec3& hi)
{
    const int base = int(mesh.vertices.size());
    for (int k = 0; k < 8; ++k)
    {
        Vec3 p(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
        mesh.AddVertex(At(p, PartsAtlas::kMetal, float(k & 1) * 0.02f + float((k >> 1) & 1) * 0.01f,
                          float((k >> 2) & 1)));
    }
    const Vec3 centre = (lo + hi) * 0.5f;
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
    {
        mesh.AddTriangleAwayFrom(base + f[0], base + f[1], base + f[2], centre);
        mesh.AddTriangleAwayFrom(base + f[0], base + f[2], base + f[3], centre);
    }
}

// A flat piece of metal facing the room: three or four corners.
void AddPlate(PackMesh& mesh, const std::vector<Vec3>& corners)
{
    const int base = int(mesh.vertices.size());
    float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
    for (const Vec3& p : corners)
    {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z);
        z1 = std::max(z1, p.z);
    }
    for (const Vec3& p : corners)
        mesh.AddVertex(At(p, PartsAtlas::kMetal, 0.3f + 0.1f * (p.x - x0) / (x1 - x0), (p.z - z0) / (z1 - z0)));
    const Vec3 eye = CameraPosition();
    mesh.AddTriangleFacing(base, base + 1, base + 2, eye);
    if (corners.size() == 4)
        mesh.AddTriangleFacing(base, base + 2, base + 3, eye);
}

PackObject Grate(int style, const std::string& material)
{
    PackObject o;
    o.name = "Grid0" + std::to_string(style + 1);
    o.hasMesh = true;
    PackMesh& mesh = o.mesh;
    mesh.material = material;
    if (style != int(HearthStyle::Rustic))
    {
        AddBasket(mesh, 10, 0.0f);
    }
    else
    {
        // Hand-forged: a finely bent cradle with a smith's unevenness, on
        // four legs, with two fire dogs in front and a crest on the rail.
        AddBasket(mesh, 41, 0.8f);
        for (float x : {-74.0f, 70.0f})
            for (float y : {-36.0f, 32.0f})
                AddBlock(mesh, Vec3(x, y, -1.0f), Vec3(x + 4.0f, y + 4.0f, 23.0f));
        for (float x : {-96.0f, 84.0f})
            AddPlate(mesh, {Vec3(x, -46, 0), Vec3(x + 12, -46, 0), Vec3(x + 12, -46, 58), Vec3(x, -46, 58)});
        AddPlate(mesh, {Vec3(-6, -44, 19), Vec3(6, -44, 19), Vec3(0, -44, 28)});
    }
    mesh.ComputeNormals();
    return o;
}
} // namespace

PackContent MakePartsPackLayout(int style)
{
    PackContent pack;
    const std::string name = kStyleNames[style];
    PackMaterial front, wall;
    front.name = "Arc_grid_" + name + " 01";
    front.alphaRef = 50;
    wall.name = "Backwall_" + name + " 01";
    wall.alphaRef = 0;
    PackTextureMap map;
    map.addressModes = kClampBoth;
    map.width = map.height = PartsAtlas::kSize;
    char image[32];
    std::snprintf(image, sizeof(image), "Parts_%02d.dds", style + 1);
    map.textures = {image};
    map.type = "DiffuseAlpha";
    front.maps = {map};
    map.type = "Diffuse";
    wall.maps = {map};
    pack.materials = {front, wall};

    PackObject back = BackWall(style, wall.name), grate = Grate(style, front.name), arch = Arch(style, front.name);
    // Each style's pack lists its pieces in its own order.
    if (style == 0)
        pack.objects = {back, grate, arch};
    else if (style == 1)
        pack.objects = {arch, grate, back};
    else
        pack.objects = {back, arch, grate};
    return pack;
}

} // namespace FireContent
