#include "HearthLayout.h"

#include "EmberImages.h"
#include "LogImages.h"
#include "Noise.h"

#include <cmath>
#include <cstdio>

namespace FireContent
{

namespace HearthLayout
{
Vec3 CameraPosition()
{
    return kAim + Vec3(0.0f, -std::cos(kCameraTilt), std::sin(kCameraTilt)) * kCameraDistance;
}

Matrix4 CameraTransform()
{
    const float c = std::cos(kCameraTilt), s = std::sin(kCameraTilt);
    // Right, up, and the backward axis the view turns round.
    return Matrix4::FromAxes(Vec3(1, 0, 0), Vec3(0, s, c), Vec3(0, -c, s), CameraPosition());
}

float ViewHalfWidth(float aspect)
{
    return aspect / kProjection[5];
}

float ViewHalfHeight()
{
    return 1.0f / kProjection[5];
}

Vec3 ViewRayOnPlaneY(float sx, float sy, float aspect, float planeY)
{
    const Matrix4 camera = CameraTransform();
    Vec3 forward = camera.TransformDirection(Vec3(0, 0, -1));
    Vec3 dir = forward + camera.TransformDirection(Vec3(sx * ViewHalfWidth(aspect), sy * ViewHalfHeight(), 0));
    Vec3 eye = CameraPosition();
    float t = (planeY - eye.y) / dir.y;
    return eye + dir * t;
}
} // namespace HearthLayout

using namespace HearthLayout;

namespace
{
const uint32_t kSeed = 4211;

// A round log: rings along it, `profile` bark points round each ring and
// the first point once more at the end of the ring, where the bark's
// texture coordinates close the circle. The bark's v is the direction a
// point faces (the image carries the firelight for each), so the seam lies
// at the back of the log, out of sight. The ends are closed with fans.
struct LogSpec
{
    int profile, rings;
    float length, radius;
    Vec3 place;      // middle of the log's underside
    float yaw;       // turn about z from lying along x
    float barkU;
};

const LogSpec kLogs[4] = {
    // Front.
    {16, 6, 136.0f, 11.0f, Vec3(-4.0f, -20.0f, 6.0f), 0.10f, 0.05f},
    // Middle.
    {16, 6, 142.0f, 12.0f, Vec3(8.0f, 4.0f, 7.0f), -0.12f, 0.41f},
    // Across the others, in the hollow between them.
    {16, 5, 124.0f, 10.0f, Vec3(5.0f, -6.0f, 24.0f), 0.5f, 0.23f},
    // At the back.
    {16, 5, 150.0f, 13.0f, Vec3(-6.0f, 30.0f, 8.0f), 0.05f, 0.67f},
};

// Atlas texture coordinates keep a few texels inside their region, so
// filtering never reaches the neighbouring one.
const float kInset = 4.0f / LogAtlas::kSize;
const float kMaskShift = float(LogAtlas::kMaskOffsetY) / LogAtlas::kSize;
const float kLavaRepeat = 40.0f;    // scene units per lava tile

// The log's local shape: x along it, the underside at z = 0.
PackMesh MakeLogMesh(const LogSpec& spec, int index)
{
    const uint32_t seed = kSeed + uint32_t(index) * 31;
    PackMesh mesh;
    mesh.vertexFormat = kFvfTwoSets;
    const int P = spec.profile, R = spec.rings;
    const float barkTop = float(LogAtlas::kBark.height) / LogAtlas::kSize;

    // Profile points of each ring: a circle, a little irregular, the log
    // thinner towards its ends and bent a touch. Point k faces the angle
    // 2 pi k / P about x, 0 towards the back (+y), a quarter turn up.
    std::vector<std::vector<Vec3>> ring(static_cast<size_t>(R), std::vector<Vec3>(static_cast<size_t>(P)));
    float lowest = 1e9f;
    for (int i = 0; i < R; ++i)
    {
        float t = float(i) / float(R - 1);
        float x = (t - 0.5f) * spec.length;
        float taper = 1.0f - 0.1f * std::fabs(t - 0.5f) * 2.0f + 0.05f * (HashUnit(i, 0, index, seed) - 0.5f);
        float sag = 1.5f * std::sin(t * kPi) * (HashUnit(index, 1, 0, seed) - 0.5f);
        for (int k = 0; k < P; ++k)
        {
            float a = 2.0f * kPi * float(k) / float(P);
            float r = spec.radius * taper * (1.0f + 0.06f * (HashUnit(i, k, index, seed + 1) - 0.5f));
            Vec3 p(x, r * std::cos(a), r * std::sin(a) + sag);
            ring[size_t(i)][size_t(k)] = p;
            lowest = std::min(lowest, p.z);
        }
    }
    for (auto& r : ring)
        for (Vec3& p : r)
            p.z -= lowest;

    auto along = [&](float x) { return spec.barkU + (x + spec.length * 0.5f) / LogAtlas::kBarkLength; };
    // Bark: once round the log through the bark's height.
    const int stride = P + 1;
    for (int i = 0; i < R; ++i)
    {
        float arc = 0.0f;
        for (int k = 0; k <= P; ++k)
        {
            const Vec3& p = ring[size_t(i)][size_t(k % P)];
            if (k > 0)
            {
                Vec3 d = p - ring[size_t(i)][size_t(k - 1)];
                arc += std::sqrt(Dot(d, d));
            }
            PackVertex v;
            v.position = p;
            v.u0 = along(p.x);
            v.v0 = kInset + (barkTop - 2 * kInset) * float(k) / float(P);
            v.u1 = p.x / kLavaRepeat;
            v.v1 = arc / kLavaRepeat;
            mesh.AddVertex(v);
        }
    }

    auto bark = [&](int i, int k) { return i * stride + k; };
    auto inside = [&](int i) {
        Vec3 c(0, 0, 0);
        for (const Vec3& p : ring[size_t(i)])
            c = c + p;
        return c * (1.0f / float(P));
    };
    for (int i = 0; i + 1 < R; ++i)
    {
        Vec3 mid = (inside(i) + inside(i + 1)) * 0.5f;
        for (int k = 0; k < P; ++k)
        {
            mesh.AddTriangleAwayFrom(bark(i, k), bark(i + 1, k), bark(i + 1, k + 1), mid);
            mesh.AddTriangleAwayFrom(bark(i, k), bark(i + 1, k + 1), bark(i, k + 1), mid);
        }
    }
    // The ends show the log's own end grain: copies of the end rings' points
    // placed on the log's disc of the atlas, the ring's middle on the
    // disc's middle.
    const LogAtlas::Rect& disc = LogAtlas::kEndGrain[index % 4];
    for (int end = 0; end < 2; ++end)
    {
        int i = end ? R - 1 : 0;
        const Vec3 axis = inside(i);
        float radius = 0.0f;
        for (const Vec3& p : ring[size_t(i)])
            radius = std::max(radius, std::hypot(p.y - axis.y, p.z - axis.z));
        const int capBase = int(mesh.vertices.size());
        for (int k = 0; k < P; ++k)
        {
            const Vec3& p = ring[size_t(i)][size_t(k)];
            // Inside the disc's charred rim, which the image draws at 0.93.
            const float dy = 0.9f * (p.y - axis.y) / radius, dz = 0.9f * (p.z - axis.z) / radius;
            PackVertex v;
            v.position = p;
            v.u0 = (float(disc.x) + float(disc.width) * (0.5f + 0.5f * dy)) / LogAtlas::kSize;
            v.v0 = (float(disc.y) + float(disc.height) * (0.5f - 0.5f * dz)) / LogAtlas::kSize;
            v.u1 = p.y / kLavaRepeat;
            v.v1 = p.z / kLavaRepeat;
            mesh.AddVertex(v);
        }
        Vec3 in = axis + Vec3(end ? -1.0f : 1.0f, 0, 0);
        for (int k = 1; k + 1 < P; ++k)
            mesh.AddTriangleAwayFrom(capBase, capBase + k, capBase + k + 1, in);
    }
    mesh.ComputeNormals();
    return mesh;
}

// A point on the top of a log (t 0..1 along it), in the world.
Vec3 LogTop(const PackObject& log, float t)
{
    const PackMesh& mesh = log.mesh;
    float x0 = 1e9f, x1 = -1e9f;
    for (const PackVertex& v : mesh.vertices)
    {
        x0 = std::min(x0, v.position.x);
        x1 = std::max(x1, v.position.x);
    }
    float x = x0 + (x1 - x0) * t;
    // The highest point of the surface near that place.
    Vec3 best(x, 0, -1e9f);
    for (const PackVertex& v : mesh.vertices)
        if (std::fabs(v.position.x - x) < (x1 - x0) * 0.3f && v.position.z > best.z)
            best = Vec3(x, v.position.y, v.position.z);
    return log.transform.TransformPoint(best);
}

PackMaterial Material(const std::string& name, int alphaRef, std::vector<PackTextureMap> maps)
{
    PackMaterial m;
    m.name = name;
    m.alphaRef = alphaRef;
    m.maps = std::move(maps);
    return m;
}

PackTextureMap Map(const char* type, int channel, int address, int width, int height,
                   std::vector<std::string> textures)
{
    PackTextureMap map;
    map.type = type;
    map.texCoordChannel = channel;
    map.addressModes = address;
    map.width = width;
    map.height = height;
    map.textures = std::move(textures);
    return map;
}

std::string Numbered(const char* format, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), format, n);
    return buf;
}

const int kClampBoth = 40; // clamp in u and v (address bits 2-5)

std::vector<PackMaterial> MainMaterials()
{
    std::vector<PackMaterial> m;
    m.push_back(Material("Carbons 01", 0, {Map("DiffuseAlpha", 0, 0, 2048, 512, {"Carbons01.dds"})}));
    auto lava = [](const std::string& name) {
        return Material(name, 0, {Map("Diffuse", 1, 0, 128, 128, {"lava01.dds"}),
                                  Map("Alpha", 0, 0, 1024, 1024, {"Main01.dds"})});
    };
    m.push_back(lava("Carbons_lava 01"));
    for (int i = 1; i <= 4; ++i)
        m.push_back(lava(Numbered("Log_lava %02d", i)));
    for (int i = 1; i <= 3; ++i)
        m.push_back(Material(Numbered("Flamebig %02d", i), 0,
                             {Map("DiffuseAlpha", 0, kClampBoth, 256, 256, FrameNames("fb", i, 61))}));
    for (int i = 1; i <= 3; ++i)
        m.push_back(Material(Numbered("Flamesmall %02d", i), 0,
                             {Map("DiffuseAlpha", 0, kClampBoth, 64, 128, FrameNames("fs", i, 30))}));
    m.push_back(Material("Main 01", 0, {Map("DiffuseAlpha", 0, 0, 1024, 1024, {"Main01.dds"})}));
    m.push_back(Material("Material #0", 0, {Map("Diffuse", 0, 0, 128, 128, {"Lava01.dds"})}));
    return m;
}

PackObject Placeholder(const std::string& name, const Vec3& at)
{
    PackObject o;
    o.name = name;
    o.transform = Matrix4::Translation(at);
    return o;
}

// The ember bed on the hearth floor, under and round the grate. Seen from
// the camera its depth shrinks to about a quarter, which gives the image's
// 4:1 back its proportions. Its glow layer covers the whole bed but for a
// rim that is dark anyway, mapped onto the same place of the glow mask so
// the two layers' lumps and gaps stay together; the rim keeps the mask's
// filtering off the atlas regions around it.
void AddEmberBed(std::vector<PackObject>& objects)
{
    using namespace EmberBed;
    const float bed[4] = {kLeft, kRight, kFront, kBack}; // x0, x1, y0, y1
    const float rim = 2.0f;
    const float glow[4] = {kLeft + rim, kRight - rim, kFront + rim, kBack - rim};
    // The glow layer lies a little above the bed: at one height the two
    // would fight over the depth test, which at this grazing view shows as
    // rows of glow smeared sideways.
    const float z = 3, glowLift = 0.25f;
    for (int layer = 0; layer < 2; ++layer)
    {
        PackObject o;
        o.name = layer ? "Carbons_lava01" : "Carbons01";
        o.hasMesh = true;
        // The glow layer sorts just in front of the bed so it is drawn after it.
        Vec3 origin(0, kEmberBedKeyY - 0.01f * float(layer), z + glowLift * float(layer));
        o.transform = Matrix4::Translation(origin);
        PackMesh& mesh = o.mesh;
        mesh.material = layer ? "Carbons_lava 01" : "Carbons 01";
        mesh.vertexFormat = layer ? kFvfTwoSets : kFvfOneSet;
        const float* r = layer ? glow : bed;
        const float xs[4] = {r[0], r[1], r[1], r[0]}, ys[4] = {r[2], r[2], r[3], r[3]};
        const LogAtlas::Rect& mask = LogAtlas::kEmberMask;
        for (int k = 0; k < 4; ++k)
        {
            // Across the bed's image: u left to right, v from the back.
            float u = (xs[k] - bed[0]) / (bed[1] - bed[0]), v = (bed[3] - ys[k]) / (bed[3] - bed[2]);
            PackVertex vertex;
            vertex.position = Vec3(xs[k], ys[k], origin.z) - origin;
            if (layer)
            {
                vertex.u0 = (mask.x + u * mask.width) / LogAtlas::kSize;
                vertex.v0 = (mask.y + v * mask.height) / LogAtlas::kSize;
                vertex.u1 = xs[k] / kLavaRepeat;
                vertex.v1 = ys[k] / kLavaRepeat;
            }
            else
            {
                vertex.u0 = u;
                vertex.v0 = v;
            }
            mesh.AddVertex(vertex);
        }
        mesh.AddTriangleFacing(0, 1, 2, Vec3(0, 0, 100));
        mesh.AddTriangleFacing(0, 2, 3, Vec3(0, 0, 100));
        mesh.ComputeNormals();
        objects.push_back(o);
    }
}

// A flame billboard: a quad standing on its base, which is the object's
// origin, so the flames' growing and shrinking keeps their feet in place.
PackObject Flame(const std::string& name, const std::string& material, Vec3 base, float width, float height)
{
    PackObject o;
    o.name = name;
    o.hasMesh = true;
    Vec3 toCamera = CameraPosition() - base;
    Vec3 back = Normalize(Vec3(-toCamera.x, -toCamera.y, 0)); // local y, away from the camera
    Vec3 up(0, 0, 1);
    o.transform = Matrix4::FromAxes(Cross(back, up), back, up, base);
    PackMesh& mesh = o.mesh;
    mesh.material = material;
    const float xs[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, zs[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k)
    {
        PackVertex v;
        v.position = Vec3(xs[k] * width, 0, zs[k] * height);
        v.u0 = xs[k] + 0.5f;
        v.v0 = 1.0f - zs[k];
        mesh.AddVertex(v);
    }
    const Vec3 front(0, -1, 0);
    mesh.AddTriangleFacing(0, 1, 2, front);
    mesh.AddTriangleFacing(0, 2, 3, front);
    mesh.ComputeNormals();
    return o;
}

// How strongly the air shimmers seen through a point of the refraction
// grid: in the column of hot air over the flames, fading out to the sides
// and below the flames' middle.
float Shimmer(const Vec3& gridPoint)
{
    Vec3 eye = CameraPosition();
    Vec3 dir = gridPoint - eye;
    Vec3 atFire = eye + dir * ((0.0f - eye.y) / dir.y);
    float across = atFire.x / 60.0f;
    return std::exp(-across * across) * SmoothStep(45.0f, 90.0f, atFire.z);
}

PackObject ShimmerGrid(const Vec3& topLeft, const Vec3& bottomRight)
{
    PackObject o;
    o.name = "Airplane01";
    o.hasMesh = true;
    PackMesh& mesh = o.mesh;
    mesh.material = "Material #0";
    const int W = kRefractionColumns, H = kRefractionRows;
    mesh.vertices.resize(size_t(W) * H);
    // The refraction takes grid point (column i, row j from the top) from
    // mesh vertex (H - 1 - j) * W + i: the mesh's rows run upwards. The
    // lowest vertices (smallest y) shimmer most.
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i)
        {
            Vec3 p(topLeft.x + (bottomRight.x - topLeft.x) * float(i) / float(W - 1), topLeft.y,
                   topLeft.z + (bottomRight.z - topLeft.z) * float(j) / float(H - 1));
            PackVertex& v = mesh.vertices[size_t(H - 1 - j) * W + size_t(i)];
            v.position = p + Vec3(0, 10.0f * (1.0f - Shimmer(p)), 0);
            v.u0 = float(i) / float(W - 1);
            v.v0 = float(j) / float(H - 1);
        }
    const Vec3 front(0, -1000, 0);
    for (int r = 0; r + 1 < H; ++r)
        for (int c = 0; c + 1 < W; ++c)
        {
            int a = r * W + c;
            mesh.AddTriangleFacing(a, a + 1, a + W + 1, front);
            mesh.AddTriangleFacing(a, a + W + 1, a + W, front);
        }
    mesh.ComputeNormals();
    return o;
}
} // namespace

PackContent MakeMainPackLayout()
{
    PackContent pack;
    pack.materials = MainMaterials();
    std::vector<PackObject>& objects = pack.objects;

    AddEmberBed(objects);

    PackObject logs[4];
    for (int i = 0; i < 4; ++i)
    {
        const LogSpec& spec = kLogs[i];
        logs[i].name = Numbered("Log%02d", i + 1);
        logs[i].hasMesh = true;
        logs[i].transform = Matrix4::YawTranslation(spec.yaw, spec.place);
        logs[i].mesh = MakeLogMesh(spec, i);
        logs[i].mesh.material = "Main 01";
        objects.push_back(logs[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        // The glow layer: the log's shape and bark coordinates moved onto
        // the glow masks, swollen a hair so it never fights the log over
        // the depth test; it sorts a hair in front of its log so it is
        // always drawn after it.
        PackObject lava = logs[i];
        lava.name = Numbered("Log_lava%02d", i + 1);
        lava.mesh.material = Numbered("Log_lava %02d", i + 1);
        const Vec3 nudge(0, -0.01f, 0);
        lava.transform = Matrix4::YawTranslation(kLogs[i].yaw, kLogs[i].place + nudge);
        Vec3 localNudge = lava.transform.Inverse().TransformDirection(nudge);
        for (PackVertex& v : lava.mesh.vertices)
        {
            v.position = v.position - localNudge + v.normal * 0.15f;
            v.v0 += kMaskShift;
        }
        objects.push_back(lava);
    }

    // Flames stand on the logs' tops, each sorting in front of the log it
    // stands on, so the log is drawn before the light is added over it.
    // None stands on the embers in front of the logs: the grate, drawn after
    // everything, would cover its top there and leave its pale foot hanging
    // below the front rail.
    Rng rng(kSeed);
    const float logWeight[4] = {0.3f, 0.25f, 0.3f, 0.15f};
    auto pickLog = [&] {
        float r = rng.Unit(), acc = 0;
        for (int i = 0; i < 4; ++i)
            if ((acc += logWeight[i]) > r)
                return i;
        return 3;
    };
    auto onLog = [&](int i, float sink) {
        Vec3 p = LogTop(logs[i], rng.Range(0.12f, 0.88f));
        p.z -= sink;
        p.y = std::min(p.y, kLogs[i].place.y - 2.0f);
        return p;
    };
    for (int n = 1; n <= 50; ++n)
    {
        float size = rng.Range(48.0f, 70.0f);
        Vec3 base = onLog(pickLog(), size * 0.08f);
        objects.push_back(Flame(Numbered("Flamebig%02d", n), Numbered("Flamebig %02d", 1 + (n - 1) % 3), base,
                                size, size));
    }
    for (int n = 1; n <= 59; ++n)
    {
        float width = rng.Range(12.0f, 18.0f);
        Vec3 base = onLog(pickLog(), width * 0.15f);
        objects.push_back(Flame(Numbered("Flamesmall%02d", n), Numbered("Flamesmall %02d", 1 + (n - 1) % 3),
                                base, width, width * 2.0f));
    }

    // The refraction grid covers the refraction camera's whole view.
    const float aspect = kRefractionAspect;
    Vec3 top = ViewRayOnPlaneY(0, 1, aspect, kRefractionGridY);
    Vec3 bottom = ViewRayOnPlaneY(0, -1, aspect, kRefractionGridY);
    float halfWidth = ViewRayOnPlaneY(1, -1, aspect, kRefractionGridY).x;
    Vec3 topLeft(-halfWidth, kRefractionGridY, top.z), bottomRight(halfWidth, kRefractionGridY, bottom.z);
    objects.push_back(ShimmerGrid(topLeft, bottomRight));

    objects.push_back(Placeholder("Dummy01", topLeft));
    objects.push_back(Placeholder("Dummy02", bottomRight));
    objects.push_back(Placeholder("Dummy_meter01", Vec3(-kUnitsPerMetre * 0.5f, 0, 0)));
    objects.push_back(Placeholder("Dummy_meter02", Vec3(kUnitsPerMetre * 0.5f, 0, 0)));
    // Sparks rise from among the logs.
    objects.push_back(Placeholder("Dummy_sparcle01", Vec3(0, -4, 38)));
    // Cracks: on the logs, and a few in the embers.
    for (int n = 1; n <= 20; ++n)
    {
        Vec3 p = n <= 16 ? onLog((n - 1) % 4, 0.0f) : Vec3(rng.Range(-70.0f, 70.0f), rng.Range(-70.0f, -45.0f), 4.0f);
        objects.push_back(Placeholder(Numbered("Dummy_crack%02d", n), p));
    }
    // Smoke leaves the fire above the flames' middle, mostly towards the back.
    const float smokeX[9] = {-35, 5, 38, -12, 22, -52, 50, 12, -24};
    for (int n = 1; n <= 9; ++n)
        objects.push_back(Placeholder(Numbered("Dummy_smoke%02d", n),
                                      Vec3(smokeX[n - 1], rng.Range(5.0f, 30.0f), rng.Range(55.0f, 72.0f))));

    for (const char* name : {"Camera01", "Camera01_rt"})
    {
        PackCamera camera;
        camera.name = name;
        camera.transform = CameraTransform();
        std::copy(kProjection, kProjection + 16, camera.projection);
        pack.cameras.push_back(camera);
    }
    return pack;
}

} // namespace FireContent
