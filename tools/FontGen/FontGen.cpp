// FontGen: makes the renderer's bitmap fonts from a free TrueType font.
//
// The same inputs give the same bytes: nothing depends on the time, the
// machine or the order of a directory listing.
#include "FontFiles.h"
#include "GlyphRaster.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>

namespace
{
const char kDefaultFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; // Debian's fonts-dejavu-core

// Used as a printf format with the default font as its one argument, so a literal percent sign
// added here must be doubled.
const char kUsage[] = "usage: FontGen [--font FILE] OUTDIR\n"
                      "\n"
                      "Rasterises FILE (default %s) with FreeType\n"
                      "into the renderer's bitmap fonts, written into OUTDIR:\n"
                      "  NEWFONT.FNT    fnt0, code page 1252 (codes 32-126 and 192-255), line 43 px,\n"
                      "                 512x512 atlas, kerning pairs from the font's GPOS table\n"
                      "  RUSFONT.FNT    the same for code page 1251 (Cyrillic at 192-255)\n"
                      "  NewFont.fnt    loose copy of NEWFONT.FNT, read from the working folder\n"
                      "  SmallFont.fnt  fnt0, code page 1252, line 16 px, 256x256 atlas, hinted\n"
                      "  TestFont.fnt   text font description (ASCII) with TestFont.tga\n"
                      "  *.png          a contact sheet of each atlas with sample lines\n"
                      "Atlases are 32-bit TGA: white texels, alpha = glyph coverage.\n";

// The order matters: main picks the first three by index for the ASCII font, and Samples drops the
// last one for code page 1251.
const char* const kLatinSamples[] = {
    "The quick brown fox jumps over the lazy dog. 0123456789",
    "AVATAR Yacht Tokyo WAVE LT Ty P. F, To",
    "\"x\" (y) [z] {w} <=> @#$%&*+-/\\|^_~ 'q' `b`",
    "Loading... 42%   - Widescreen emulation   FPS: 60.0",
    "Déjà vu à l'été: ça, groß, Übung, naïve, Ångström, ÉCRAN, ÀÖÜ",
};
const char* const kCyrillicSamples[] = {
    "Загрузка... 42%   - Широкоэкранный режим",
    "Съешь же еще этих мягких французских булок",
    "ГГ Та Гд Ра ЪЭЮЯ ЖЩ AVATAR 0123456789",
};

// stat follows symbolic links, so a link to a folder counts as one; a path that does not exist
// gives false.
bool IsDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The two flags are easy to swap at the call: hinted comes first, then fullCells.
// CodePageCharacters treats every value other than 1251 as Latin-1 in the upper half. Errors from
// RasteriseFont pass through to main.
BitmapFont Make(const std::string& fontPath, int codePage, int lineHeight, int atlasSize, bool hinted, bool fullCells)
{
    FontRequest request;
    request.fontPath = fontPath;
    request.lineHeight = lineHeight;
    request.atlasSize = atlasSize;
    request.hinted = hinted;
    request.fullCells = fullCells;
    request.characters = CodePageCharacters(codePage);
    return RasteriseFont(request);
}

std::vector<std::string> Samples(int codePage)
{
    // The last Latin line holds letters that code page 1251 lacks.
    if (codePage != 1251)
        return {std::begin(kLatinSamples), std::end(kLatinSamples)};
    std::vector<std::string> lines(std::begin(kCyrillicSamples), std::end(kCyrillicSamples));
    // The - 1 leaves out the accented line, so the Cyrillic sheet gets 3 + 4 = 7 lines.
    lines.insert(lines.end(), std::begin(kLatinSamples), std::end(kLatinSamples) - 1);
    return lines;
}

// The folder must already exist. The printed count of cut glyphs is the sign that a full-line cell
// was too low for some character.
void WriteFnt0(const std::string& dir, const std::string& name, const BitmapFont& font)
{
    const std::vector<uint8_t> bytes = MakeFnt0(font);
    WriteFile(dir + "/" + name, bytes.data(), bytes.size());
    std::printf("%s: %zu glyphs (%d cut at the line's edge), %zu kerning pairs, line %d, base %d, %zu bytes\n",
                name.c_str(), font.glyphs.size(), font.cutGlyphs, font.kerning.size(), font.lineHeight, font.base,
                bytes.size());
}
} // namespace

// Exit status: 0 for success or help, 2 for wrong usage, 1 when the folder, the font or an output
// file fails.
int main(int argc, char** argv)
{
    std::string fontPath = kDefaultFont, outDir;
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
        {
            std::printf(kUsage, kDefaultFont);
            return 0;
        }
        // A --font at the very end has no value and falls through to the usage error, because its
        // dash also keeps it from being taken as the folder. When the option is repeated, the last
        // one counts.
        if (!std::strcmp(argv[i], "--font") && i + 1 < argc)
        {
            fontPath = argv[++i];
        }
        else if (argv[i][0] != '-' && outDir.empty())
        {
            // Taken once; a second folder name finds outDir filled and ends in the usage error.
            outDir = argv[i];
        }
        else
        {
            std::fprintf(stderr, kUsage, kDefaultFont);
            return 2;
        }
    }
    if (outDir.empty())
    {
        std::fprintf(stderr, kUsage, kDefaultFont);
        return 2;
    }
    // mkdir creates just the last component, so the parent must exist. Testing first keeps an
    // existing folder from counting as an error.
    if (!IsDirectory(outDir) && mkdir(outDir.c_str(), 0755) != 0)
    {
        std::fprintf(stderr, "FontGen: cannot create %s\n", outDir.c_str());
        return 1;
    }
    // Files are written as soon as each font is ready, so an error further on leaves the earlier
    // ones in place.
    try
    {
        // Cells span the line and lie 2 px apart, so rows start every 45 px and a 512 atlas has
        // room for 11: the last ends at 450 + 43 = 493. A larger line height can make
        // RasteriseFont throw.
        const BitmapFont latin = Make(fontPath, 1252, 43, 512, false, true);
        WriteFnt0(outDir, "NEWFONT.FNT", latin);
        // The names differ only in letter case. Where the file system ignores case, this replaces
        // the file above with the same bytes.
        WriteFnt0(outDir, "NewFont.fnt", latin);
        WriteContactSheet(outDir + "/NEWFONT.png", latin, Samples(1252));

        const BitmapFont cyrillic = Make(fontPath, 1251, 43, 512, false, true);
        WriteFnt0(outDir, "RUSFONT.FNT", cyrillic);
        WriteContactSheet(outDir + "/RUSFONT.png", cyrillic, Samples(1251));

        // Rows start every 18 px here, so 14 fit into 256.
        const BitmapFont small = Make(fontPath, 1252, 16, 256, true, true);
        WriteFnt0(outDir, "SmallFont.fnt", small);
        WriteContactSheet(outDir + "/SmallFont.png", small, Samples(1252));

        // Filled in by hand because Make would add the upper half of a code page. hinted and
        // fullCells stay false, so cells fit their glyphs tightly and the offsets carry the
        // position.
        FontRequest request;
        request.fontPath = fontPath;
        request.lineHeight = 32;
        request.atlasSize = 256;
        // Code and UTF-16 unit are equal in this range, so the char ids and kerning records of the
        // text description use the same numbers.
        for (int c = 32; c <= 126; ++c)
            request.characters.emplace_back(uint8_t(c), uint16_t(c));
        const BitmapFont test = RasteriseFont(request);
        // The atlas name must match the file written below. The face name is fixed text and does
        // not follow --font.
        const std::string text = MakeTextFnt(test, "DejaVu Sans", "TestFont.tga");
        WriteFile(outDir + "/TestFont.fnt", text.data(), text.size());
        const std::vector<uint8_t> tga = MakeAtlasTga(test);
        WriteFile(outDir + "/TestFont.tga", tga.data(), tga.size());
        WriteContactSheet(outDir + "/TestFont.png", test, {kLatinSamples[0], kLatinSamples[1], kLatinSamples[2]});
        std::printf("TestFont.fnt: %zu glyphs, line %d, base %d\n", test.glyphs.size(), test.lineHeight, test.base);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "FontGen: %s\n", e.what());
        return 1;
    }
    return 0;
}
