/*
 * Packs a raster into a one-level DXT3 or DXT5 file in memory and unpacks such a file again, with
 * squish doing the block compression. Encoding fills a 128-byte header through little-endian
 * helpers, then writes 16-byte blocks row by row behind it; decoding reads back the few header
 * fields it needs and rejects what it cannot handle. The two file functions move whole byte
 * vectors to and from disk and know nothing of the format.
 */
#include "DdsFile.h"

#include "Parallel.h"

#include <squish.h>

#include <cstdio>
#include <cstring>

namespace FireContent
{

namespace
{
const uint32_t kDdsdCaps = 0x1, kDdsdHeight = 0x2, kDdsdWidth = 0x4, kDdsdPixelFormat = 0x1000,
               kDdsdLinearSize = 0x80000;
const uint32_t kDdpfFourCC = 0x4;
const uint32_t kDdsCapsTexture = 0x1000;
const int kBlockBytes = 16; // DXT3 and DXT5

// Lowest byte first, whatever the host's byte order. The caller must have sized the vector:
// nothing here checks the offset.
void Put32(std::vector<uint8_t>& out, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& in, size_t offset)
{
    return uint32_t(in[offset]) | uint32_t(in[offset + 1]) << 8 | uint32_t(in[offset + 2]) << 16 |
           uint32_t(in[offset + 3]) << 24;
}

uint32_t FourCC(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
} // namespace

std::vector<uint8_t> EncodeDds(const Raster& image, DxtFormat format, bool spread)
{
    const int w = image.Width(), h = image.Height();
    // One 16-byte block covers 4 x 4 pixels, so 2048 x 512 gives 512 * 16 = 8192 bytes per block
    // row and 128 rows, 1048576 bytes in all.
    const size_t blockRowBytes = size_t(w / 4) * kBlockBytes;
    const size_t dataBytes = blockRowBytes * size_t(h / 4);

    // Zero-filled, so header fields not set below, the mip-map count among them, stay 0.
    std::vector<uint8_t> out(kDdsHeaderBytes + dataBytes, 0);
    std::memcpy(out.data(), "DDS ", 4);
    Put32(out, 4, 124);
    Put32(out, 8, kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPixelFormat | kDdsdLinearSize);
    Put32(out, 12, uint32_t(h));
    Put32(out, 16, uint32_t(w));
    Put32(out, 20, uint32_t(dataBytes));
    Put32(out, 76, 32);
    Put32(out, 80, kDdpfFourCC);
    Put32(out, 84, FourCC(format == DxtFormat::Dxt3 ? "DXT3" : "DXT5"));
    Put32(out, 108, kDdsCapsTexture);

    // Flames are drawn as colour times alpha, so colour error where alpha is
    // low is invisible: let the encoder spend its precision where it shows.
    int flags = (format == DxtFormat::Dxt3 ? squish::kDxt3 : squish::kDxt5) | squish::kColourClusterFit;
    if (format == DxtFormat::Dxt5)
        flags |= squish::kWeightColourByAlpha;

    const std::vector<uint8_t> rgba = image.ToRgba8();
    // One band of block rows per work item: blocks are independent, so the
    // bytes do not depend on how the bands are spread over threads.
    const int bandRows = 16;
    const int bands = (h + bandRows - 1) / bandRows;
    // Block by block through squish::Compress: the library's whole-image
    // call starts its own OpenMP team, which only fights our threads.
    auto compressBand = [&](int band) {
        uint8_t block[64];
        for (int by = band * bandRows; by < std::min(h, (band + 1) * bandRows); by += 4)
            for (int bx = 0; bx < w; bx += 4)
            {
                // Gathers the 4 x 4 pixels into the 64 contiguous bytes squish expects, 16 per
                // row.
                for (int row = 0; row < 4; ++row)
                    std::memcpy(block + row * 16, rgba.data() + (size_t(by + row) * w + bx) * 4, 16);
                // The target follows from the block's position alone, so bands write to separate
                // ranges and need no lock. In a 2048-wide image the block at pixel (8, 4) lands at
                // 128 + 8192 + 32 = 8352.
                squish::Compress(block, out.data() + kDdsHeaderBytes + size_t(by / 4) * blockRowBytes +
                                            size_t(bx / 4) * kBlockBytes,
                                 flags);
            }
    };
    if (spread)
        ParallelFor(bands, compressBand);
    else
        for (int band = 0; band < bands; ++band)
            compressBand(band);
    return out;
}

Raster DecodeDds(const std::vector<uint8_t>& file)
{
    // The length test comes first because the reads after it are unchecked.
    if (file.size() < kDdsHeaderBytes || std::memcmp(file.data(), "DDS ", 4) != 0)
        return Raster();
    uint32_t h = Get32(file, 12), w = Get32(file, 16), fourcc = Get32(file, 84);
    int flags;
    if (fourcc == FourCC("DXT3"))
        flags = squish::kDxt3;
    else if (fourcc == FourCC("DXT5"))
        flags = squish::kDxt5;
    else
        return Raster();
    // The size cap keeps the pixel buffer within 1 GiB and the casts to int exact; bytes beyond
    // the first level are ignored.
    if (w == 0 || h == 0 || w % 4 || h % 4 || w > 16384 || h > 16384 ||
        file.size() < kDdsHeaderBytes + size_t(w / 4) * (h / 4) * kBlockBytes)
        return Raster();
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    squish::DecompressImage(rgba.data(), int(w), int(h), file.data() + kDdsHeaderBytes, flags);
    return Raster::FromRgba8(rgba.data(), int(w), int(h));
}

bool WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so the file is closed even after a short write; a failed final flush
    // also counts as failure.
    return std::fclose(f) == 0 && ok;
}

bool ReadBinaryFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    // A read returns 0 both at the end and on an error; only this tells them apart. After an error
    // the bytes read so far remain in the vector.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace FireContent
