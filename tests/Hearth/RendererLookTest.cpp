// What a testing run of the renderer shows below the grate, in each hearth
// style: embers only (no flame hanging below the front rail, no rows smeared
// sideways), and an ember bed whose glow breathes slowly while the flames
// above it move.
#include "Harness/ChildProcess.h"
#include "Harness/ScreenCapture.h"
#include "Hearth/HearthScreen.h"
#include "Hearth/RendererProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace HearthScreen;
using RendererProgram::CScopedMakerValue;
using RendererProgram::RendererPath;
using RendererProgram::RunFolderOf;

// The ember bed below the grate, between the arch's jambs: nothing but
// embers belongs here in any style.
const Region kUnderGrate = {64, 845, 1152, 155};
// The bed in front of the grate, where it shows whole.
const Region kEmbers = {160, 880, 960, 110};
// A change of the bed's picture (mean per channel, 0..255) that one sees.
const double kVisibleChange = 2.5;

// A flame's pale body: bright and warm, with the blue of a yellow-white
// flame. Embers glow red to orange with hardly any blue; ash is grey.
bool IsFlameColoured(const TestEnv::Rgb& p)
{
    return p.r >= 110 && p.g * 100 >= 55 * p.r && p.b * 100 >= 25 * p.r && p.r - p.b >= 50;
}

int FlamePixels(const std::vector<TestEnv::Rgb>& pixels, const Region& region)
{
    int count = 0;
    for (int y = region.y; y < region.y + region.height; ++y)
        for (int x = region.x; x < region.x + region.width; ++x)
            count += IsFlameColoured(pixels[static_cast<size_t>(y) * kScreenWidth + x]) ? 1 : 0;
    return count;
}

// Blocks of 32 x 8 pixels whose rows stand apart while each row runs on
// smoothly: a layer that fights the one under it over the depth test shows
// in every other row or so at this grazing view, as glow smeared sideways.
// The bed's own picture changes across a row about as much as down it.
int StripedBlocks(const std::vector<TestEnv::Rgb>& pixels, const Region& region)
{
    auto sum = [&pixels](int x, int y) {
        const TestEnv::Rgb& p = pixels[static_cast<size_t>(y) * kScreenWidth + x];
        return p.r + p.g + p.b;
    };
    const int kBlockWidth = 32, kBlockHeight = 8;
    int count = 0;
    for (int y0 = region.y; y0 + kBlockHeight < region.y + region.height; y0 += kBlockHeight)
        for (int x0 = region.x; x0 + kBlockWidth < region.x + region.width; x0 += kBlockWidth)
        {
            // Second differences along the rows and down the columns.
            long along = 0, down = 0;
            for (int y = y0; y < y0 + kBlockHeight; ++y)
                for (int x = x0; x < x0 + kBlockWidth; ++x)
                {
                    const int twice = 2 * sum(x, y);
                    along += std::abs(twice - sum(x - 1, y) - sum(x + 1, y));
                    down += std::abs(twice - sum(x, y - 1) - sum(x, y + 1));
                }
            const long busy = 40L * kBlockWidth * kBlockHeight;
            count += down > busy && down > 12 * along ? 1 : 0;
        }
    return count;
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
        // A spark that falls back may light a few pixels; a flame lights
        // hundreds.
        EXPECT_LT(FlamePixels(row[i], kUnderGrate), 60) << "capture " << i << " shows a flame below the grate";
        EXPECT_LE(StripedBlocks(row[i], kUnderGrate), 1) << "capture " << i << " shows rows smeared sideways";
        if (FlamePixels(row[i], kUnderGrate) >= 60 || StripedBlocks(row[i], kUnderGrate) > 1)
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
