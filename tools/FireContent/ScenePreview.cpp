/*
 * Draws a still of the composed scene in software, imitating the renderer's blending.
 * RenderScenePreview finds the camera, collects the objects to show, sorts them from far to near
 * and hands each with its images to a Canvas, which projects, culls, depth-tests and blends into
 * one float colour buffer. Drawing order matters, because blended pixels build on what is already
 * there. An object whose material or image cannot be found is left out.
 */
#include "ScenePreview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace FireContent
{

namespace
{
// The first two write depth and so hide what is drawn behind them later. The two added kinds are
// only tested against depth, so flames pile up without hiding one another.
enum class Blend
{
    Opaque,   // "Diffuse": written as it is
    Alpha,    // "DiffuseAlpha": blended by the texture's alpha, alpha-tested
    Lava,     // lava x lava x 2 through the glow mask, added
    Flame,    // colour x alpha x the texture factor, added
};

struct Projected
{
    float x, y, z, invW; // pixels, depth 0..1, 1 / view depth
    float u0, v0, u1, v1;
};

// Keeps colour and depth per pixel across Draw calls. It holds a pointer to the camera's
// projection, so the camera must outlive it.
class Canvas
{
public:
    Canvas(int width, int height, const PackCamera& camera)
        : m_Width(width), m_Height(height), m_Color(size_t(width) * height, Color(0, 0, 0)),
          m_Depth(size_t(width) * height, 1.0f), m_Projection(camera.projection)
    {
        // The view turns the camera's backward axis round (see the camera).
        Matrix4 w = camera.transform;
        // Flipping the third axis makes view depth positive in front of the camera, which the
        // divide by q.z in Draw relies on.
        for (int i = 8; i < 11; ++i)
            w.m[i] = -w.m[i];
        m_View = w.Inverse();
    }

    void Draw(const PackObject& object, Blend blend, const Raster* tex0, const Raster* tex1, int alphaRef,
              bool clamp, float strength)
    {
        const PackMesh& mesh = object.mesh;
        std::vector<Projected> p(mesh.vertices.size());
        for (size_t i = 0; i < p.size(); ++i)
        {
            const PackVertex& v = mesh.vertices[i];
            Vec3 q = m_View.TransformPoint(object.transform.TransformPoint(v.position));
            float invW = 1.0f / q.z;
            p[i] = {(q.x * m_Projection[0] * invW * 0.5f + 0.5f) * m_Width,
                    (0.5f - q.y * m_Projection[5] * invW * 0.5f) * m_Height,
                    (q.z * m_Projection[10] + m_Projection[14]) * invW,
                    invW,
                    v.u0,
                    v.v0,
                    v.u1,
                    v.v1};
            // Depth is 0 at this distance, the near plane. Triangles are not clipped there, so a
            // nearer vertex is reported but still drawn.
            if (q.z < -m_Projection[14] / m_Projection[10])
                std::fprintf(stderr, "preview: %s reaches in front of the near plane\n", object.name.c_str());
        }
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            Triangle(p[mesh.indices[t]], p[mesh.indices[t + 1]], p[mesh.indices[t + 2]], blend, tex0, tex1, alphaRef,
                     clamp, strength);
    }

    Raster Picture() const
    {
        Raster out(m_Width, m_Height);
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
                out.At(x, y) = m_Color[size_t(y) * m_Width + x].WithAlpha(1);
        return out;
    }

private:
    static Color Sample(const Raster& r, float u, float v, bool clamp)
    {
        if (clamp)
        {
            u = Clamp01(u);
            v = Clamp01(v);
        }
        // Texel centres lie at half steps: u = 0.5 in a 256-wide image gives 127.5, midway between
        // columns 127 and 128.
        return r.SampleWrapped(u * r.Width() - 0.5f, v * r.Height() - 0.5f);
    }

    void Triangle(const Projected& a, const Projected& b, const Projected& c, Blend blend, const Raster* tex0,
                  const Raster* tex1, int alphaRef, bool clamp, float strength)
    {
        // Pixel rows run down, so the triangles the renderer culls
        // (counter-clockwise on screen) have a negative area here.
        float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area <= 0)
            return;
        int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
        int x1 = std::min(m_Width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
        int y1 = std::min(m_Height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        // The renderer's effect for a flame's material takes the image's
        // colour as it is; only its alpha meets the texture factor.
        const Color tfactor(1.0f, 1.0f, 1.0f);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                float px = x + 0.5f, py = y + 0.5f;
                // Each weight is the share of the area opposite its corner, taken at the pixel's
                // centre. With corners (0,0), (10,0) and (0,10), pixel (2,2) gets 0.5, 0.25 and
                // 0.25; a negative weight means outside.
                float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                float wc = 1.0f - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0)
                    continue;
                float z = wa * a.z + wb * b.z + wc * c.z;
                size_t at = size_t(y) * m_Width + x;
                if (z > m_Depth[at])
                    continue;
                float invW = wa * a.invW + wb * b.invW + wc * c.invW;
                // Unlike z, texture coordinates are linear on screen only once divided by view
                // depth. Halfway between u = 0 at depth 1 and u = 1 at depth 3 this gives (0.5 /
                // 3) / (2 / 3) = 0.25.
                auto attr = [&](float Projected::*m) {
                    return (wa * a.*m * a.invW + wb * b.*m * b.invW + wc * c.*m * c.invW) / invW;
                };
                float u0 = attr(&Projected::u0), v0 = attr(&Projected::v0);
                Color& d = m_Color[at];
                if (blend == Blend::Lava)
                {
                    float u1 = attr(&Projected::u1), v1 = attr(&Projected::v1);
                    // The second read runs backwards at twice the scale. Its coordinates leave
                    // 0..1, so both reads wrap and the lava image has to tile.
                    Color l1 = Sample(*tex1, u1, v1, false), l2 = Sample(*tex1, -2 * u1 + 0.3f, -2 * v1 + 0.6f, false);
                    float mask = Sample(*tex0, u0, v0, false).a;
                    d = d + Color(l1.r * l2.r, l1.g * l2.g, l1.b * l2.b, 0) * (2 * mask);
                    continue;
                }
                Color s = Sample(*tex0, u0, v0, clamp);
                if (blend == Blend::Flame)
                {
                    d = d + Color(s.r * tfactor.r, s.g * tfactor.g, s.b * tfactor.b, 0) * (s.a * strength);
                    continue;
                }
                if (blend == Blend::Alpha)
                {
                    // A discarded pixel leaves depth alone, so later objects show through the
                    // hole. With alphaRef 50, alpha 0.19 (48.45) is dropped and 0.2 (51) is kept;
                    // 0 turns the test off.
                    if (alphaRef > 0 && s.a * 255.0f <= float(alphaRef))
                        continue;
                    d = Lerp(d, s.Rgb(strength), s.a);
                }
                else
                    d = s.Rgb(strength);
                m_Depth[at] = z;
            }
    }

    int m_Width, m_Height;
    std::vector<Color> m_Color;
    std::vector<float> m_Depth;
    const float* m_Projection;
    Matrix4 m_View;
};

// A frame of a flame set that the preview keeps.
int PreviewFrame(int n, int frames)
{
    // Gives a multiple of ten, as ScenePreviewUses expects, so the two must change together. Flame
    // 7 of a 61-frame set gets 70 % 60 = 10.
    return (n * 10) % (frames >= 60 ? 60 : 30);
}
} // namespace

// Tells whether the preview may need an image. Flipbook names pass on every tenth frame, so fb2_40
// does and fb2_41 does not; names of another form pass too.
bool ScenePreviewUses(const std::string& name)
{
    int set = 0, frame = 0;
    if (std::sscanf(name.c_str(), "fb%d_%d", &set, &frame) == 2 || std::sscanf(name.c_str(), "fs%d_%d", &set, &frame) == 2)
        return frame % 10 == 0;
    return true;
}

Raster RenderScenePreview(const PackContent& mainPack, const PackContent& partsPack,
                          const std::function<const Raster*(const std::string&)>& image, int width, int height)
{
    const PackCamera* camera = nullptr;
    for (const PackCamera& c : mainPack.cameras)
        if (c.name == "Camera01")
            camera = &c;
    if (!camera)
        return Raster(width, height);
    Canvas canvas(width, height, *camera);

    // The firelight that the hearth plays on the style's pieces.
    const float firelight = 0.9f;
    auto draw = [&](const PackContent& pack, const PackObject& object, float strength, int frame) {
        const PackMaterial* material = pack.FindMaterial(object.mesh.material);
        if (!material || material->maps.empty())
            return;
        const PackTextureMap& first = material->maps[0];
        const std::string& name = first.textures[size_t(frame) % first.textures.size()];
        const Raster* tex0 = image(name);
        if (!tex0)
            return;
        Blend blend = first.type == "Diffuse" ? Blend::Opaque : Blend::Alpha;
        const Raster* tex1 = nullptr;
        if (material->maps.size() > 1 && material->maps[1].type == "Alpha")
        {
            // The roles swap here: the first map holds the lava and the second the mask, while
            // Canvas expects the mask as tex0.
            blend = Blend::Lava;
            tex1 = tex0;
            tex0 = image(material->maps[1].textures[0]);
            if (!tex0)
                return;
        }
        if (object.name.find("Flame") != std::string::npos)
            blend = Blend::Flame;
        canvas.Draw(object, blend, tex0, tex1, material->alphaRef, first.addressModes == 40, strength);
    };

    struct Entry
    {
        const PackContent* pack;
        const PackObject* object;
        float strength;
        int frame;
    };
    std::vector<Entry> list;
    // Arch and grate stay out of the sorted list and are drawn at the end, over flames already
    // painted.
    const PackObject* arch = nullptr;
    const PackObject* grate = nullptr;
    for (const PackObject& o : partsPack.objects)
    {
        if (o.name.rfind("Back", 0) == 0)
            list.push_back({&partsPack, &o, firelight, 0});
        else if (o.name.rfind("Arc", 0) == 0)
            arch = &o;
        else
            grate = &o;
    }
    for (const PackObject& o : mainPack.objects)
    {
        if (!o.hasMesh || o.name == "Airplane01")
            continue;
        int n = 0;
        if (std::sscanf(o.name.c_str(), "Flamebig%d", &n) == 1)
        {
            // A burning selection, at different points of their flipbooks.
            if (n % 3 == 1)
                list.push_back({&mainPack, &o, 0.65f + 0.35f * float(n % 5) / 4.0f, PreviewFrame(n, 61)});
            continue;
        }
        if (std::sscanf(o.name.c_str(), "Flamesmall%d", &n) == 1)
        {
            if (n % 4 == 1)
                list.push_back({&mainPack, &o, 0.7f + 0.3f * float(n % 3) / 2.0f, PreviewFrame(n, 30)});
            continue;
        }
        list.push_back({&mainPack, &o, 1.0f, 0});
    }
    // Larger y lies deeper in the hearth, so this runs from far to near. Flames write no depth, so
    // a wall drawn after them would paint over them. Equal depths keep their list order.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        return a.object->transform.m[13] > b.object->transform.m[13];
    });
    for (const Entry& e : list)
        draw(*e.pack, *e.object, e.strength, e.frame);
    if (arch)
        draw(partsPack, *arch, firelight, 0);
    if (grate)
        draw(partsPack, *grate, firelight, 0);
    return canvas.Picture();
}

} // namespace FireContent
