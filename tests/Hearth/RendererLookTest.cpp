// What a testing run of the renderer shows below the grate, in each hearth
// style: embers only (no flame hanging below the front rail, no rows smeared
// sideways), and an ember bed whose glow breathes slowly while the flames
// above it move.
#include "Harness/ChildProcess.h"
#include "Harness/ScreenCapture.h"
#include "Hearth/HearthScreen.h"
#include "Hearth/PictureFile.h"
#include "Hearth/RendererProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace HearthScreen;
using RendererProgram::CScopedMakerValue;
using RendererProgram::RendererPath;
using RendererProgram::RunFolderOf;

// Below the grate's front rail, between the arch's jambs: nothing but
// embers and the grate's shadow belong here in any style. The rail ends at
// row 800, and a flame hanging below it shows first just under it.
const Region kUnderGrate = {64, 800, 1152, 200};
// The bed's rows below the grate's shadow: the shadow's lower edge, a row
// edge of the picture's own, lies above them.
const Region kBedRows = {64, 845, 1152, 155};
// The bed in front of the grate, where it shows whole.
const Region kEmbers = {160, 880, 960, 110};
// A change of the bed's picture (mean per channel, 0..255) that one sees.
const double kVisibleChange = 2.5;
// Flame pixels below the grate that show a flame: a spark that falls back
// may light a few pixels, a flame lights hundreds.
const int kFlameShows = 60;
// Striped blocks of the bed that show a smear: one may be a chance of the
// picture.
const int kSmearShows = 2;

// A picture of a given width, row by row: a capture of the screen, or a
// piece of one.
struct Picture
{
    const std::vector<TestEnv::Rgb>& pixels;
    int width;

    const TestEnv::Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int Sum(int x, int y) const
    {
        const TestEnv::Rgb& p = At(x, y);
        return p.r + p.g + p.b;
    }
};

// A flame's pale body: bright and warm, with the blue of a yellow-white
// flame. Embers glow red to orange with hardly any blue; ash is grey.
bool IsFlameColoured(const TestEnv::Rgb& p)
{
    return p.r >= 110 && p.g * 100 >= 55 * p.r && p.b * 100 >= 25 * p.r && p.r - p.b >= 50;
}

int FlamePixels(const Picture& picture, const Region& region)
{
    int count = 0;
    for (int y = region.y; y < region.y + region.height; ++y)
        for (int x = region.x; x < region.x + region.width; ++x)
            count += IsFlameColoured(picture.At(x, y)) ? 1 : 0;
    return count;
}

// Blocks of 64 x 8 pixels whose rows stand apart as wholes: a layer that
// fights the one under it over the depth test wins or loses whole runs of a
// row at this grazing view, so a row steps away from the rows above and
// below it all along the block (glow smeared sideways), while along the row
// the picture runs on smoothly. The bed's own picture steps up and down at
// places (its cracks, pressed flat by the view), which cancel in a row's sum.
int StripedBlocks(const Picture& picture, const Region& region)
{
    const int kBlockWidth = 64, kBlockHeight = 8;
    int count = 0;
    for (int y0 = region.y; y0 + kBlockHeight < region.y + region.height; y0 += kBlockHeight)
        for (int x0 = region.x; x0 + kBlockWidth < region.x + region.width; x0 += kBlockWidth)
        {
            // Second differences along the rows, and the rows' own down the
            // columns.
            long along = 0, rowSteps = 0;
            for (int y = y0; y < y0 + kBlockHeight; ++y)
            {
                long rowStep = 0;
                for (int x = x0; x < x0 + kBlockWidth; ++x)
                {
                    const int twice = 2 * picture.Sum(x, y);
                    along += std::abs(twice - picture.Sum(x - 1, y) - picture.Sum(x + 1, y));
                    rowStep += twice - picture.Sum(x, y - 1) - picture.Sum(x, y + 1);
                }
                rowSteps += std::abs(rowStep);
            }
            const long busy = 20L * kBlockWidth * kBlockHeight;
            count += rowSteps > busy && rowSteps > 4 * along ? 1 : 0;
        }
    return count;
}

// A screen region within a piece of the screen whose top left corner lies at
// the origin, in the piece's own pixels.
Region WithinPiece(const Region& region, int originX, int originY, int width, int height)
{
    const int x = std::max(region.x - originX, 0), y = std::max(region.y - originY, 0);
    return {x, y, std::min(region.x + region.width - originX, width) - x,
            std::min(region.y + region.height - originY, height) - y};
}

// A piece of an old capture of the brick style, from when the ember bed's
// glow layer fought the bed over the depth test and flames hung below the
// grate: the bed's left half smeared sideways in rows, pale flame bodies just
// under the rail. Both checks of the bed must find what it shows.
TEST(HearthBedChecks, FindTheOldSmearAndTheFlamesBelowTheRail)
{
    const PictureFile::Picture old = PictureFile::ReadPicture(std::string("Z:") + TORVELLA_HEARTH_TEST_DATA +
                                                              "/grate-band-brick.png");
    ASSERT_EQ(old.width, 760u) << "the old picture cannot be read";
    ASSERT_EQ(old.height, 360u);
    // It was cut from the screen at column 0, row 557.
    const int kOriginX = 0, kOriginY = 557;
    const Picture piece{old.pixels, static_cast<int>(old.width)};
    const int nWidth = static_cast<int>(old.width), nHeight = static_cast<int>(old.height);
    EXPECT_GE(FlamePixels(piece, WithinPiece(kUnderGrate, kOriginX, kOriginY, nWidth, nHeight)), kFlameShows);
    EXPECT_GE(StripedBlocks(piece, WithinPiece(kBedRows, kOriginX, kOriginY, nWidth, nHeight)), kSmearShows);
}

class HearthBed : public testing::TestWithParam<int>
{
};

TEST_P(HearthBed, ShowsGlowingEmbersThatBreatheAndNoFlameOrSmearBelowTheGrate)
{
    const int nStyle = GetParam();
    const std::string name = "bed" + std::to_string(nStyle);
    const std::string folder = RunFolderOf(name.c_str());
    const CScopedMakerValue style("TorvellaStyle", "2: " + std::to_string(nStyle), "Torvella 3D Screensaver");
    const int kCaptures = 6;
    std::vector<std::vector<TestEnv::Rgb>> row;
    std::vector<TestEnv::Rgb> first, breathed;
    bool bOverlaysGone = false, bBurning = false, bBreathed = false;
    int newFrames = 0;
    {
        // The run would end by itself long after the captures; leaving the
        // scope ends it.
        TestEnv::CChildProcess run(RendererPath(), "/TESTINGMODE=1,900,1", folder);
        ASSERT_TRUE(run.IsStarted());
        // A loaded machine draws few frames a second, so the row of
        // captures would fall within the start's overlays, pale over the bed.
        bOverlaysGone = RendererProgram::WaitForSceneTime(folder, RendererProgram::kStartOverSeconds, 300000);
        bBurning = bOverlaysGone && CaptureWhenBurning(&first);
        // A row of captures, each taken once the flames have moved on from
        // the one before, so every one is a frame of its own.
        std::vector<TestEnv::Rgb> last = first;
        for (int i = 0; i < kCaptures; ++i)
        {
            std::vector<TestEnv::Rgb> next;
            newFrames += TestEnv::CaptureScreenUntil(
                             0, 0, kScreenWidth, kScreenHeight,
                             [&last](const std::vector<TestEnv::Rgb>& pixels) {
                                 return ShapeChange(last, pixels, kFlames) > 4.0;
                             },
                             &next)
                             ? 1
                             : 0;
            if (next.size() != first.size())
                break;
            row.push_back(next);
            last = std::move(next);
        }
        // The bed's glow breathes over seconds: wait until it has visibly
        // changed from the first capture.
        bBreathed = TestEnv::CaptureScreenUntil(
            0, 0, kScreenWidth, kScreenHeight,
            [&first, &breathed](const std::vector<TestEnv::Rgb>& pixels) {
                if (first.size() != pixels.size())
                    return false;
                breathed = pixels;
                return ShapeChange(first, pixels, kEmbers) >= kVisibleChange;
            },
            nullptr, 60000);
    }
    ASSERT_TRUE(bOverlaysGone) << "the run never reached " << RendererProgram::kStartOverSeconds << " s of scene time";
    ASSERT_EQ(first.size(), static_cast<size_t>(kScreenWidth * kScreenHeight)) << "no capture of the X screen";
    ASSERT_TRUE(bBurning) << "the hearth never burned";
    SavePicture(first, "HearthBed" + std::to_string(nStyle) + ".ppm");
    EXPECT_EQ(newFrames, kCaptures) << "the flames stopped moving";
    EXPECT_EQ(row.size(), static_cast<size_t>(kCaptures));

    for (size_t i = 0; i < row.size(); ++i)
    {
        const Picture capture{row[i], kScreenWidth};
        const int nFlame = FlamePixels(capture, kUnderGrate), nStriped = StripedBlocks(capture, kBedRows);
        EXPECT_LT(nFlame, kFlameShows) << "capture " << i << " shows a flame below the grate";
        EXPECT_LT(nStriped, kSmearShows) << "capture " << i << " shows rows smeared sideways";
        if (nFlame >= kFlameShows || nStriped >= kSmearShows)
            SavePicture(row[i], "HearthBed" + std::to_string(nStyle) + "-under-grate.ppm");
    }

    ASSERT_EQ(breathed.size(), first.size()) << "no later capture of the X screen";
    const double emberChange = ShapeChange(first, breathed, kEmbers);
    const double flameChange = ShapeChange(first, breathed, kFlames);
    EXPECT_TRUE(bBreathed) << "the ember bed changed by " << emberChange;
    // Embers glow steadily: far less change than the flames over the same
    // time.
    EXPECT_GT(flameChange, 3.0 * emberChange) << "the flames changed by " << flameChange;
    SavePicture(breathed, "HearthBed" + std::to_string(nStyle) + "-later.ppm");
}

INSTANTIATE_TEST_SUITE_P(EachStyle, HearthBed, testing::Values(0, 1, 2));
} // namespace
