#include "AudioFiles.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace SoundContent
{
namespace
{
void Append(std::vector<uint8_t>& out, const unsigned char* p, long n)
{
    out.insert(out.end(), p, p + n);
}

int16_t ToPcm(float v)
{
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

struct MemoryReader
{
    const std::vector<uint8_t>* data;
    size_t position;
};

size_t ReadMemory(void* p, size_t size, size_t count, void* source)
{
    auto* m = static_cast<MemoryReader*>(source);
    size_t n = std::min(size * count, m->data->size() - m->position);
    std::memcpy(p, m->data->data() + m->position, n);
    m->position += n;
    return size ? n / size : 0;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<MemoryReader*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (ogg_int64_t)m->position : (ogg_int64_t)m->data->size();
    if (base + offset < 0 || base + offset > (ogg_int64_t)m->data->size())
        return -1;
    m->position = static_cast<size_t>(base + offset);
    return 0;
}

long TellMemory(void* source)
{
    return static_cast<long>(static_cast<MemoryReader*>(source)->position);
}
} // namespace

std::vector<uint8_t> EncodeOgg(const CSound& sound, float quality, int serial)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    const int channels = static_cast<int>(sound.channels.size());
    if (vorbis_encode_init_vbr(&info, channels, sound.rate, quality) != 0)
        return out;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "Torvella SoundContent");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
    {
        Append(out, page.header, page.header_len);
        Append(out, page.body, page.body_len);
    }
    const size_t frames = sound.Frames();
    const size_t chunk = 1024;
    // Every frame in chunks, then an empty write that marks the end, so the
    // decoder returns exactly the frames given.
    for (size_t offset = 0;; offset += chunk)
    {
        const size_t n = offset < frames ? std::min(chunk, frames - offset) : 0;
        if (n == 0)
            vorbis_analysis_wrote(&dsp, 0);
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (int c = 0; c < channels; ++c)
                std::memcpy(buffer[c], sound.channels[c].data() + offset, n * sizeof(float));
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                {
                    Append(out, page.header, page.header_len);
                    Append(out, page.body, page.body_len);
                }
            }
        }
        if (n == 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page))
    {
        Append(out, page.header, page.header_len);
        Append(out, page.body, page.body_len);
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<uint8_t> EncodeWav(const CSound& sound)
{
    const uint16_t channels = static_cast<uint16_t>(sound.channels.size());
    const uint32_t dataBytes = static_cast<uint32_t>(sound.Frames() * channels * 2);
    std::vector<uint8_t> out;
    auto put32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&out](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(static_cast<uint32_t>(sound.rate));
    put32(static_cast<uint32_t>(sound.rate) * channels * 2);
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    tag("data");
    put32(dataBytes);
    for (size_t i = 0; i < sound.Frames(); ++i)
        for (uint16_t c = 0; c < channels; ++c)
            put16(static_cast<uint16_t>(ToPcm(sound.channels[c][i])));
    return out;
}

std::vector<uint8_t> EncodeMp3(const CSound& sound, int kbps)
{
    std::vector<uint8_t> out;
    lame_global_flags* lame = lame_init();
    if (!lame)
        return out;
    const int channels = static_cast<int>(sound.channels.size());
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, sound.rate);
    lame_set_brate(lame, kbps);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0)
    {
        lame_close(lame);
        return out;
    }
    std::vector<short> left(sound.Frames()), right(sound.Frames());
    for (size_t i = 0; i < sound.Frames(); ++i)
    {
        left[i] = ToPcm(sound.channels[0][i]);
        right[i] = ToPcm(sound.channels[channels > 1 ? 1 : 0][i]);
    }
    std::vector<unsigned char> buffer(static_cast<size_t>(1.25 * sound.Frames() + 7200));
    int n = lame_encode_buffer(lame, left.data(), right.data(), static_cast<int>(sound.Frames()), buffer.data(),
                               static_cast<int>(buffer.size()));
    if (n > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    n = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
    if (n > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    lame_close(lame);
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

DecodeCount CountLoadingSteps(const std::vector<uint8_t>& ogg)
{
    DecodeCount result;
    MemoryReader reader = {&ogg, 0};
    ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
    OggVorbis_File vf;
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) < 0)
        return result;
    vorbis_info* info = ov_info(&vf, -1);
    const unsigned size = static_cast<unsigned>(ov_pcm_total(&vf, -1) * info->channels * 2);
    std::vector<char> data(size);
    unsigned offset = 0;
    while (offset < size)
    {
        const unsigned request = std::min(100000u, size - offset);
        unsigned got = 0, missing = request;
        while (missing > got)
        {
            int bitstream = 0;
            long n = ov_read(&vf, data.data() + offset + got, static_cast<int>(std::min(missing, 4096u)), 0, 2, 1,
                             &bitstream);
            if (n <= 0)
                break;
            got += static_cast<unsigned>(n);
            missing -= static_cast<unsigned>(n);
        }
        ++result.steps;
        if (got == 0)
            break;
        offset += got;
    }
    ov_clear(&vf);
    result.ok = offset == size;
    result.bytes = size;
    result.pcm.resize(size / 2);
    std::memcpy(result.pcm.data(), data.data(), size);
    return result;
}
} // namespace SoundContent
