/*
 * Lays pictures out for viewing: it shrinks them, shows their alpha in several ways, sets them in
 * a grid and repeats them as tiles. Each function leaves its input alone and returns a new raster,
 * so they can be chained, and MakeSheet itself calls Downscale for tiles of another size.
 */
#include "ContactSheet.h"

namespace FireContent
{

Raster Downscale(const Raster& image, int width, int height)
{
    Raster out(width, height);
    for (int y = 0; y < height; ++y)
    {
        // Each output row averages a band of source rows: from 5 rows to 2, the bands are 0 to 1
        // and 2 to 4. The maximum keeps at least one row in the band when the picture is being
        // enlarged.
        int y0 = y * image.Height() / height, y1 = std::max(y0 + 1, (y + 1) * image.Height() / height);
        for (int x = 0; x < width; ++x)
        {
            int x0 = x * image.Width() / width, x1 = std::max(x0 + 1, (x + 1) * image.Width() / width);
            Color sum(0, 0, 0, 0);
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    sum = sum + image.At(sx, sy);
            out.At(x, y) = sum * (1.0f / float((x1 - x0) * (y1 - y0)));
        }
    }
    return out;
}

Raster Present(const Raster& image, Presentation how)
{
    Raster out(image.Width(), image.Height());
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
        {
            const Color& c = image.At(x, y);
            Color o;
            switch (how)
            {
            case Presentation::Additive:
                // Colour weighted by alpha is what additive blending leaves on black.
                o = Color(c.r * c.a, c.g * c.a, c.b * c.a);
                break;
            case Presentation::OverBackdrop:
            {
                // A checkerboard of two greys in squares of 16 pixels, so that transparent parts
                // show.
                float check = (((x / 16) + (y / 16)) & 1) ? 0.32f : 0.22f;
                o = Color(Lerp(check, c.r, c.a), Lerp(check, c.g, c.a), Lerp(check, c.b, c.a));
                break;
            }
            case Presentation::Opaque:
                o = Color(c.r, c.g, c.b);
                break;
            case Presentation::AlphaOnly:
                o = Color(c.a, c.a, c.a);
                break;
            }
            out.At(x, y) = o;
        }
    return out;
}

Raster MakeSheet(const std::vector<Raster>& tiles, int columns, int tileWidth, int tileHeight)
{
    const int gap = 4;
    // Rounds up, so a last row that is only partly filled still counts: 7 tiles in 3 columns take
    // 3 rows. There must be at least one column.
    int rows = (int(tiles.size()) + columns - 1) / columns;
    Raster sheet(gap + columns * (tileWidth + gap), gap + rows * (tileHeight + gap), Color(0.08f, 0.08f, 0.1f));
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        Raster t = (tiles[i].Width() == tileWidth && tiles[i].Height() == tileHeight)
                       ? tiles[i]
                       : Downscale(tiles[i], tileWidth, tileHeight);
        int ox = gap + int(i % columns) * (tileWidth + gap);
        int oy = gap + int(i / columns) * (tileHeight + gap);
        for (int y = 0; y < tileHeight; ++y)
            for (int x = 0; x < tileWidth; ++x)
                sheet.At(ox + x, oy + y) = t.At(x, y).WithAlpha(1);
    }
    return sheet;
}

Raster Repeat(const Raster& image, int columns, int rows)
{
    Raster out(image.Width() * columns, image.Height() * rows);
    // The remainders wrap round at the picture's edges, so opposite edges meet and a visible seam
    // would show.
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            out.At(x, y) = image.At(x % image.Width(), y % image.Height());
    return out;
}

} // namespace FireContent
