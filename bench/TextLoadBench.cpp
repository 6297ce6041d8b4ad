// The loads of the text files that come from outside, each at the size a
// real one has: the shipped language table read as a file, the largest
// shipped effect document read from disk and parsed, a playlist of 500
// existing tracks, and the built-in control file read as a values file. Each
// is checked (size, and for XML the reader's nesting) before it is parsed;
// this measures the whole load as a user's file meets it. Prints the median
// wall time per load over the rounds.
//
//   scripts/wine-run.sh --state build/x86_64/wine build/x86_64/bench/TextLoadBench.exe [rounds]
#include "BenchUtil.h"
#include "Engine/EffectLoader.h"
#include "Engine/LanguageTable.h"
#include "Engine/Playlist.h"
#include "Engine/TuningControl.h"

#include <windows.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string Resource(const char* pszName, const char* pszType)
{
    HRSRC hInfo = FindResourceA(nullptr, pszName, pszType);
    const char* pData = hInfo ? static_cast<const char*>(LockResource(LoadResource(nullptr, hInfo))) : nullptr;
    return pData ? std::string(pData, SizeofResource(nullptr, hInfo)) : std::string();
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bWritten = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    return std::fclose(pFile) == 0 && bWritten;
}

std::string MakeFolder()
{
    char szTemp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, szTemp);
    const std::string folder = std::string(szTemp) + "TextLoadBench" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\";
}
} // namespace

int main(int argc, char** argv)
{
    const int nRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string folder = MakeFolder();
    const std::string languages = Resource("LANGUAGES", MAKEINTRESOURCEA(10));
    const std::string effect = Resource("EFFECT", MAKEINTRESOURCEA(10));
    const std::string control = Resource(MAKEINTRESOURCEA(TuningControl::ControlFileResourceId), "CONTROLFILE");
    if (languages.empty() || effect.empty() || control.empty())
    {
        std::printf("a file is missing from the resources\n");
        return 1;
    }
    const std::string languagesPath = folder + "Languages.xml";
    const std::string effectPath = folder + "Effect.xml";
    const std::string controlPath = folder + "Values.txt";
    const std::string playlistPath = folder + "List.m3u";
    std::string list;
    for (int i = 0; i < 500; ++i)
    {
        const std::string name = "Track " + std::to_string(i) + " - A Longer Title Than Most.ogg";
        WriteFile(folder + name, "");
        list += name + "\r\n";
    }
    if (!WriteFile(languagesPath, languages) || !WriteFile(effectPath, effect) || !WriteFile(controlPath, control) ||
        !WriteFile(playlistPath, list))
    {
        std::printf("cannot write the files to %s\n", folder.c_str());
        return 1;
    }

    size_t nSink = 0;
    const double fLanguages = Bench::MedianWallSecondsPerCall(
        [&] {
            CLanguageTable table(languagesPath, 0);
            nSink += table.GetLanguageTag().size();
        },
        nRounds, 20);
    const double fEffect = Bench::MedianWallSecondsPerCall(
        [&] {
            EffectLoader loader;
            TiXmlDocument document;
            nSink += loader.ParseFile(effectPath, &document) ? 1 : 0;
        },
        nRounds, 50);
    const double fPlaylist = Bench::MedianWallSecondsPerCall(
        [&] {
            CPlaylist playlist;
            playlist.Load(playlistPath);
            nSink += static_cast<size_t>(playlist.GetCount());
        },
        nRounds, 2);
    const double fControl = Bench::MedianWallSecondsPerCall(
        [&] {
            TuningControl tuning;
            nSink += tuning.LoadFile(controlPath, 2) ? 1 : 0;
        },
        nRounds, 20);
    std::printf("language table %zu bytes: %.3f ms\n", languages.size(), fLanguages * 1e3);
    std::printf("effect document %zu bytes: %.3f ms\n", effect.size(), fEffect * 1e3);
    std::printf("playlist of 500 tracks, %zu bytes: %.3f ms\n", list.size(), fPlaylist * 1e3);
    std::printf("control file %zu bytes: %.3f ms\n", control.size(), fControl * 1e3);
    std::printf("(sink %zu)\n", nSink);
    return 0;
}
