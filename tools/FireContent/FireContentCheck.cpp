// Checks the generator's output against what the scene packs need: every
// image by name, size and DXT format, one level and no mip maps; flame
// flipbooks that close their loop; the four packs, each opening with its
// first image; and the same bytes on a second run, packs included. (The
// packs' structure is checked by the renderer's own reader in its tests.)
// The second run is the build's own when its folder is given: the build has
// just made the content, and a run takes most of the check's time.
//
//   FireContentCheck PATH_TO_FireContent WORK_FOLDER [BUILD_CONTENT_FOLDER]

#include "DdsFile.h"
#include "ToolCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace FireContent;
namespace fs = std::filesystem;
using ToolSupport::Fail;
using ToolSupport::FailureCount;
using ToolSupport::Get32;

namespace
{
struct Expected
{
    std::string name;
    uint32_t width, height;
    const char* fourcc;
    bool mainPack;
};

std::vector<Expected> ExpectedImages()
{
    std::vector<Expected> e = {{"Carbons01.dds", 2048, 512, "DXT3", true},
                               {"Main01.dds", 1024, 1024, "DXT3", true},
                               {"Lava01.dds", 128, 128, "DXT3", true},
                               {"lava01.dds", 128, 128, "DXT3", true}};
    char name[32];
    for (int set = 1; set <= 3; ++set)
        for (int f = 0; f <= 60; ++f)
        {
            std::snprintf(name, sizeof(name), "fb%02d_%02d.dds", set, f);
            e.push_back({name, 256, 256, "DXT5", true});
        }
    for (int set = 1; set <= 3; ++set)
        for (int f = 0; f <= 29; ++f)
        {
            std::snprintf(name, sizeof(name), "fs%02d_%02d.dds", set, f);
            e.push_back({name, 64, 128, "DXT5", true});
        }
    for (int style = 1; style <= 3; ++style)
    {
        std::snprintf(name, sizeof(name), "Parts_%02d.dds", style);
        e.push_back({name, 2048, 2048, "DXT3", false});
    }
    return e;
}

void CheckHeader(const Expected& e, const std::vector<uint8_t>& b)
{
    const std::string n = e.name + ": ";
    const size_t blocks = size_t(e.width / 4) * (e.height / 4) * 16;
    if (b.size() != kDdsHeaderBytes + blocks)
        return Fail(n + "file length " + std::to_string(b.size()) + ", expected " +
                    std::to_string(kDdsHeaderBytes + blocks));
    if (std::memcmp(b.data(), "DDS ", 4) != 0)
        Fail(n + "no \"DDS \" magic");
    if (Get32(b, 4) != 124 || Get32(b, 76) != 32)
        Fail(n + "header or pixel-format size wrong");
    if (Get32(b, 12) != e.height || Get32(b, 16) != e.width)
        Fail(n + "size in the header wrong");
    if (Get32(b, 20) != blocks)
        Fail(n + "linear size wrong");
    // No mip maps: no mip-map count flag, a count of 0 and no complex or
    // mip-map caps, so a loader takes the one level as it is.
    if ((Get32(b, 8) & 0x20000) || Get32(b, 28) > 1 || (Get32(b, 108) & ~0x1000u))
        Fail(n + "announces mip maps");
    if ((Get32(b, 80) & 0x4) == 0 || std::memcmp(b.data() + 84, e.fourcc, 4) != 0)
        Fail(n + "format is not " + e.fourcc);
}

// Mean absolute difference of colour times alpha, which is what an additive
// flame shows.
double FrameDistance(const Raster& a, const Raster& b)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
        {
            const Color &p = a.At(x, y), &q = b.At(x, y);
            sum += std::fabs(p.r * p.a - q.r * q.a) + std::fabs(p.g * p.a - q.g * q.a);
        }
    return sum / (double(a.Width()) * a.Height());
}

void CheckLoop(const fs::path& images, const char* prefix, int set, int frames)
{
    std::vector<Raster> f;
    for (int i = 0; i < frames; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "%s%02d_%02d.dds", prefix, set, i);
        std::vector<uint8_t> bytes;
        ReadBinaryFile((images / name).string(), bytes);
        f.push_back(DecodeDds(bytes));
        if (f.back().Width() == 0)
            return Fail(std::string(name) + ": does not decode");
    }
    double largestStep = 0, smallestStep = 1e30;
    for (int i = 0; i + 1 < frames; ++i)
    {
        double step = FrameDistance(f[i], f[i + 1]);
        largestStep = std::max(largestStep, step);
        smallestStep = std::min(smallestStep, step);
    }
    double wrap = FrameDistance(f[frames - 1], f[0]);
    // The last frame repeating the first would stall the loop for a frame.
    if (wrap < 0.5 * smallestStep)
        Fail(std::string(prefix) + std::to_string(set) + ": the last frame repeats the first");
    if (largestStep <= 0)
        Fail(std::string(prefix) + std::to_string(set) + ": frames do not move");
    if (wrap > 1.25 * largestStep)
        Fail(std::string(prefix) + std::to_string(set) + ": the loop jumps from the last frame to the first (" +
             std::to_string(wrap) + " against at most " + std::to_string(largestStep) + " between frames)");
}

bool Run(const std::string& tool, const fs::path& out)
{
    fs::remove_all(out);
    std::string cmd = "\"" + tool + "\" \"" + out.string() + "\" >/dev/null";
    return std::system(cmd.c_str()) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: FireContentCheck PATH_TO_FireContent WORK_FOLDER [BUILD_CONTENT_FOLDER]\n");
        return 2;
    }
    const fs::path work = argv[2];
    const fs::path first = work / "first";
    const fs::path second = argc == 4 ? fs::path(argv[3]) : work / "second";
    if (argc == 4 && !fs::is_directory(second / "packs"))
    {
        Fail(second.string() + ": the build has made no content there");
        return 1;
    }
    if (!Run(argv[1], first) || (argc == 3 && !Run(argv[1], second)))
    {
        Fail("the generator failed");
        return 1;
    }

    const fs::path images = first / "images";
    std::vector<Expected> expected = ExpectedImages();
    size_t mainCount = 0, mainBytes = 0;
    for (const Expected& e : expected)
    {
        std::vector<uint8_t> bytes;
        if (!ReadBinaryFile((images / e.name).string(), bytes))
        {
            Fail(e.name + ": missing");
            continue;
        }
        CheckHeader(e, bytes);
        if (e.mainPack)
        {
            ++mainCount;
            mainBytes += bytes.size();
        }
    }
    // The main pack's image count and image bytes are fixed figures.
    if (mainCount != 277 || mainBytes != 14895744)
        Fail("main pack images: " + std::to_string(mainCount) + " images, " + std::to_string(mainBytes) + " bytes");

    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(images))
    {
        ++files;
        bool known = false;
        for (const Expected& e : expected)
            known = known || entry.path().filename() == e.name;
        if (!known)
            Fail(entry.path().filename().string() + ": not an image of the packs");
    }
    if (files != expected.size())
        Fail("image folder holds " + std::to_string(files) + " files");

    for (int set = 1; set <= 3; ++set)
    {
        CheckLoop(images, "fb", set, 61);
        CheckLoop(images, "fs", set, 30);
    }

    // A pack opens with its first image record: the embers in the main pack,
    // the style's atlas in the others.
    const struct
    {
        const char* pack;
        const char* firstImage;
    } packs[] = {{"TORVELLA_MAIN.SSS", "Carbons01.dds"},
                 {"TORVELLA_PARTS01.SSS", "Parts_01.dds"},
                 {"TORVELLA_PARTS02.SSS", "Parts_02.dds"},
                 {"TORVELLA_PARTS03.SSS", "Parts_03.dds"}};
    for (const auto& p : packs)
    {
        std::vector<uint8_t> bytes;
        if (!ReadBinaryFile((first / "packs" / p.pack).string(), bytes) || bytes.size() < 32)
        {
            Fail(std::string(p.pack) + ": missing");
            continue;
        }
        const std::string name = p.firstImage;
        // Tag 0A and the record's length (a varint), tag 0A, the name's
        // length and the name.
        size_t at = 1;
        while (at < 6 && (bytes[at] & 0x80))
            ++at;
        ++at;
        if (bytes[0] != 0x0A || bytes[at] != 0x0A || bytes[at + 1] != name.size() ||
            std::string(bytes.begin() + long(at) + 2, bytes.begin() + long(at + 2 + name.size())) != name)
            Fail(std::string(p.pack) + ": does not open with " + name);
    }

    // Same bytes on the second run, contact sheets and packs included.
    for (const auto& entry : fs::recursive_directory_iterator(first))
    {
        if (!entry.is_regular_file())
            continue;
        fs::path twin = second / fs::relative(entry.path(), first);
        std::vector<uint8_t> a, b;
        ReadBinaryFile(entry.path().string(), a);
        if (!ReadBinaryFile(twin.string(), b) || a != b)
            Fail(fs::relative(entry.path(), first).string() + ": differs between two runs");
    }

    if (FailureCount())
        return 1;
    std::printf("FireContent output checked: %zu images, determinism and flame loops OK\n", expected.size());
    return 0;
}
