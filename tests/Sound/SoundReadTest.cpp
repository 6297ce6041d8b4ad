// Wave and Ogg Vorbis readers: formats and sizes of good data, and bad data
// refused without reading outside it.
#include "Engine/SoundRead.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"
#include "SoundTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A minimal wave file: RIFF header, a format chunk of the given size and tag,
// and a data chunk that claims dataClaim bytes but holds dataHeld.
std::vector<uint8_t> MakeWave(uint32_t fmtSize, uint16_t tag, uint16_t channels, uint32_t dataClaim, uint32_t dataHeld,
                              const std::vector<uint8_t>& extra = {})
{
    std::vector<uint8_t> b;
    auto tagBytes = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    auto u32 = [&b](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&b](uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
    tagBytes("RIFF");
    u32(0);
    tagBytes("WAVE");
    tagBytes("fmt ");
    u32(fmtSize);
    const size_t fmtStart = b.size();
    u16(tag);
    u16(channels);
    u32(22050);
    u32(22050u * 2 * channels);
    u16(static_cast<uint16_t>(2 * channels));
    u16(16);
    b.insert(b.end(), extra.begin(), extra.end());
    b.resize(fmtStart + fmtSize, 0);
    tagBytes("data");
    u32(dataClaim);
    for (uint32_t i = 0; i < dataHeld; ++i)
        b.push_back(static_cast<uint8_t>(i * 7));
    Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

TEST(WaveSoundReadTest, ReadsFormatAndCountsDownTheData)
{
    const std::string path = TestEnv::RunPath("good.wav");
    WriteBytes(path, MakeWave(16, WAVE_FORMAT_PCM, 2, 4000, 4000));
    CWaveSoundRead reader;
    ASSERT_EQ(reader.Open(0, path.c_str()), S_OK);
    WAVEFORMATEX wf = reader.GetFormat();
    EXPECT_EQ(wf.nChannels, 2);
    EXPECT_EQ(wf.nSamplesPerSec, 22050u);
    EXPECT_EQ(wf.cbSize, 0);
    EXPECT_EQ(reader.GetSize(), 4000u);

    std::vector<BYTE> buffer(8000, 0xEE);
    unsigned nRead = 0;
    ASSERT_EQ(reader.Read(1000, buffer.data(), &nRead), S_OK);
    EXPECT_EQ(nRead, 1000u);
    EXPECT_EQ(buffer[999], static_cast<BYTE>(999 * 7));
    EXPECT_EQ(reader.GetSize(), 3000u);
    // Asking for more than is left delivers what is left and nothing beyond.
    ASSERT_EQ(reader.Read(8000, buffer.data(), &nRead), S_OK);
    EXPECT_EQ(nRead, 3000u);
    EXPECT_EQ(buffer[3000], 0xEE);
    ASSERT_EQ(reader.Reset(), S_OK);
    EXPECT_EQ(reader.GetSize(), 4000u);
}

TEST(WaveSoundReadTest, NonPcmFormatKeepsItsExtraBytes)
{
    const std::string path = TestEnv::RunPath("extra.wav");
    // Tag 2: the extra-byte count (2) right behind the 16 bytes, then 0xAB 0xCD.
    std::vector<uint8_t> b = MakeWave(20, 2, 1, 100, 100);
    b[20 + 16] = 2;
    b[20 + 17] = 0;
    b[20 + 18] = 0xAB;
    b[20 + 19] = 0xCD;
    WriteBytes(path, b);
    CWaveSoundRead reader;
    ASSERT_EQ(reader.Open(0, path.c_str()), S_OK);
    ASSERT_NE(reader.GetFullFormat(), nullptr);
    EXPECT_EQ(reader.GetFullFormat()->cbSize, 2);
    const BYTE* pExtra = reinterpret_cast<const BYTE*>(reader.GetFullFormat() + 1);
    EXPECT_EQ(pExtra[0], 0xAB);
    EXPECT_EQ(pExtra[1], 0xCD);
}

TEST(WaveSoundReadTest, ANonPcmFormatChunkOfSixteenBytesHasNoExtraBytes)
{
    // The chunk ends where the count would be: what follows is the data
    // chunk's id, no count. 46 bytes in all.
    const std::vector<uint8_t> bytes = MakeWave(16, 3, 1, 2, 2);
    ASSERT_EQ(bytes.size(), 46u);
    const std::string path = TestEnv::RunPath("float16.wav");
    WriteBytes(path, bytes);
    LogCapture log;
    CWaveSoundRead reader;
    ASSERT_EQ(reader.Open(0, path.c_str()), S_OK) << log.Text();
    EXPECT_EQ(reader.GetFullFormat()->wFormatTag, 3);
    EXPECT_EQ(reader.GetFullFormat()->cbSize, 0);
    EXPECT_EQ(reader.GetSize(), 2u);
}

TEST(WaveSoundReadTest, RefusesBadData)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logText;
    };
    std::vector<uint8_t> notRiff = MakeWave(16, 1, 1, 10, 10);
    std::memcpy(notRiff.data() + 8, "AVI ", 4);
    std::vector<uint8_t> cut = MakeWave(16, 1, 1, 1000, 1000);
    cut.resize(cut.size() - 500);
    // An 18-byte format chunk whose count asks for 40 extra bytes: they would
    // come from the data chunk behind it.
    std::vector<uint8_t> extraPastChunk = MakeWave(18, 2, 1, 100, 100);
    extraPastChunk[20 + 16] = 40;
    const Case cases[] = {
        {"not a wave", notRiff, "  ReadMMIO error: not RIFF/WAVE format\n"},
        {"short format", MakeWave(12, 1, 1, 10, 10), "  ReadMMIO error: ckIn.cksize < size of PCMWAVEFORMAT\n"},
        {"no channels", MakeWave(16, 1, 0, 10, 10), "  ReadMMIO error: the format describes no sound\n"},
        {"extra bytes past the chunk", extraPastChunk,
         "  ReadMMIO error: 40 extra format bytes run past the fmt chunk\n"},
        {"data past the end", MakeWave(16, 1, 1, 1000000, 100),
         "  WaveStartDataRead error: the data chunk runs past the end of the source\n"},
        {"cut file", cut, "  WaveStartDataRead error: the data chunk runs past the end of the source\n"},
        {"empty", {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = TestEnv::RunPath("bad.wav");
        WriteBytes(path, c.bytes);
        LogCapture log;
        CWaveSoundRead reader;
        EXPECT_EQ(reader.Open(0, path.c_str()), E_FAIL);
        EXPECT_EQ(reader.GetSize(), 0u);
        EXPECT_TRUE(log.Contains(c.logText)) << log.Text();
        unsigned nRead = 1;
        BYTE byte = 0;
        EXPECT_EQ(reader.Read(1, &byte, &nRead), E_FAIL);
        EXPECT_EQ(nRead, 0u);
    }
}

TEST(WaveSoundReadTest, MissingFileIsLogged)
{
    LogCapture log;
    CWaveSoundRead reader;
    EXPECT_EQ(reader.Open(0, TestEnv::RunPath("none.wav").c_str()), E_FAIL);
    EXPECT_TRUE(log.Contains("  WaveOpenFile error: mmioOpen returned NULL\n"));
}

TEST(OggSoundReadTest, DecodesInHalfRequestSteps)
{
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(0, SoundTest::TrackPath("stream.ogg").c_str()), S_OK);
    WAVEFORMATEX wf = reader.GetFormat();
    EXPECT_EQ(wf.nChannels, 2);
    EXPECT_EQ(wf.nSamplesPerSec, 44100u);
    EXPECT_EQ(wf.nBlockAlign, 4);
    EXPECT_EQ(reader.GetSize(), 5u * 44100u * 4u);
    std::vector<BYTE> buffer(100000);
    unsigned nRead = 0;
    ASSERT_EQ(reader.Read(100000, buffer.data(), &nRead), S_OK);
    EXPECT_GE(nRead, 50000u);
    EXPECT_LE(nRead, 100000u);
    EXPECT_EQ(reader.GetRemaining(), 5u * 44100u - nRead / 4);
    ASSERT_EQ(reader.Reset(), S_OK);
    EXPECT_EQ(reader.GetRemaining(), 5u * 44100u);
}

TEST(OggSoundReadTest, ReadsResourcesByIdAndByName)
{
    COggSoundRead byId;
    ASSERT_EQ(byId.Open(206, nullptr), S_OK);
    EXPECT_EQ(byId.GetFormat().nChannels, 1);
    // Id 0: the name is a resource name first, a file second.
    COggSoundRead byName;
    ASSERT_EQ(byName.Open(0, "STEPS_OGG"), S_OK);
    EXPECT_EQ(byName.GetSize(), 3u * 44100u * 4u);
}

std::vector<uint8_t> ResourceBytes(unsigned nId)
{
    HRSRC hInfo = FindResourceA(nullptr, MAKEINTRESOURCEA(nId), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    const uint8_t* pData = hInfo ? static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, hInfo))) : nullptr;
    return pData ? std::vector<uint8_t>(pData, pData + SizeofResource(nullptr, hInfo)) : std::vector<uint8_t>();
}

std::vector<BYTE> ReadToTheEnd(COggSoundRead& reader)
{
    std::vector<BYTE> all, buffer(65536);
    unsigned nRead = 0;
    while (reader.Read(static_cast<unsigned>(buffer.size()), buffer.data(), &nRead) == S_OK && nRead > 0)
        all.insert(all.end(), buffer.begin(), buffer.begin() + nRead);
    return all;
}

std::vector<BYTE> Decoded(unsigned nResourceId)
{
    COggSoundRead reader;
    EXPECT_EQ(reader.Open(nResourceId, nullptr), S_OK);
    return ReadToTheEnd(reader);
}

TEST(OggSoundReadTest, AChainedStreamPlaysWholeFromItsFirstSampleEveryTime)
{
    // Two crackles one after the other: two streams in one file, the first
    // short enough for one page. Opened, and reset after a whole and after a
    // partial read, the reader delivers both streams from their first sample.
    std::vector<uint8_t> chained = ResourceBytes(204);
    const std::vector<uint8_t> second = ResourceBytes(205);
    ASSERT_FALSE(chained.empty());
    ASSERT_FALSE(second.empty());
    chained.insert(chained.end(), second.begin(), second.end());
    const std::string path = TestEnv::RunPath("chained.ogg");
    WriteBytes(path, chained);
    std::vector<BYTE> expected = Decoded(204);
    const std::vector<BYTE> expectedSecond = Decoded(205);
    expected.insert(expected.end(), expectedSecond.begin(), expectedSecond.end());

    LogCapture log;
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(0, path.c_str()), S_OK) << log.Text();
    ASSERT_EQ(reader.GetSize(), expected.size());
    const unsigned nSamples = reader.GetSize() / reader.GetFormat().nBlockAlign;
    EXPECT_EQ(reader.GetRemaining(), nSamples);
    EXPECT_EQ(ReadToTheEnd(reader), expected);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    for (unsigned nFirst : {0u, 1000u})
    {
        std::vector<BYTE> some(nFirst);
        unsigned nRead = 0;
        ASSERT_EQ(reader.Read(nFirst, some.data(), &nRead), S_OK);
        ASSERT_EQ(reader.Reset(), S_OK) << log.Text();
        EXPECT_EQ(reader.GetRemaining(), nSamples);
        EXPECT_EQ(ReadToTheEnd(reader), expected);
    }
    EXPECT_EQ(log.Text(), "");
}

TEST(OggSoundReadTest, RefusesBadData)
{
    const std::vector<uint8_t> good = ReadBytes(SoundTest::TrackPath("steps.ogg"));
    ASSERT_GT(good.size(), 1000u);
    std::vector<uint8_t> badHeader = good;
    badHeader[30] ^= 0xFF;
    badHeader[31] ^= 0xFF;
    const std::vector<uint8_t> noise(4000, 0x5A);
    for (const auto& bytes : {badHeader, noise})
    {
        const std::string path = TestEnv::RunPath("bad.ogg");
        WriteBytes(path, bytes);
        LogCapture log;
        COggSoundRead reader;
        EXPECT_EQ(reader.Open(0, path.c_str()), E_FAIL);
        EXPECT_TRUE(log.Contains("  CCOggSoundRead::Open error: ov_open returned -")) << log.Text();
        EXPECT_EQ(reader.GetSize(), 0u);
    }
}

TEST(OggSoundReadTest, CutStreamDeliversNoMoreThanItHolds)
{
    std::vector<uint8_t> cut = ReadBytes(SoundTest::TrackPath("stream.ogg"));
    cut.resize(cut.size() / 3);
    const std::string path = TestEnv::RunPath("cut.ogg");
    WriteBytes(path, cut);
    COggSoundRead reader;
    if (reader.Open(0, path.c_str()) != S_OK)
        return; // refused whole: fine
    std::vector<BYTE> buffer(reader.GetSize() + 100000);
    unsigned total = 0, nRead = 0;
    while (reader.Read(100000, buffer.data() + total, &nRead) == S_OK && nRead > 0)
        total += nRead;
    EXPECT_LE(total, reader.GetSize());
}

TEST(OggMemorySourceTest, SeeksInsideAndReadsUpToTheEnd)
{
    const BYTE data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    COggSoundRead::CMemorySource source;
    source.pData = data;
    source.nSize = sizeof(data);
    const ov_callbacks& cb = COggSoundRead::GetMemoryCallbacks();
    struct SeekCase
    {
        long long offset;
        int whence;
        int result;
        long position;
    };
    const SeekCase seeks[] = {
        {4, SEEK_SET, 0, 4},  {3, SEEK_CUR, 0, 7},   {-2, SEEK_END, 0, 8}, {11, SEEK_SET, -1, 8},
        {-1, SEEK_SET, -1, 8}, {3, SEEK_CUR, -1, 8}, {1, SEEK_END, -1, 8}, {-9, SEEK_CUR, -1, 8},
        {0, SEEK_END, 0, 10},
    };
    for (const SeekCase& s : seeks)
    {
        EXPECT_EQ(cb.seek_func(&source, s.offset, s.whence), s.result) << s.offset << " " << s.whence;
        EXPECT_EQ(cb.tell_func(&source), s.position);
    }
    BYTE out[16] = {};
    ASSERT_EQ(cb.seek_func(&source, 6, SEEK_SET), 0);
    EXPECT_EQ(cb.read_func(out, 1, 16, &source), 4u);
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(cb.read_func(out, 1, 16, &source), 0u);
}
} // namespace
