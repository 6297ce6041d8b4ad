// printf-style formatting into strings and into a small ring of fixed buffers.
#pragma once

#include <string>
#include <type_traits>

#if defined(__GNUC__)
#define TORVELLA_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define TORVELLA_PRINTF(fmt, args)
#endif

// At most this many characters; longer (or empty) output gives an empty string.
const size_t FormatStringMaxChars = 4090;

std::string FormatString(const char* pszFormat, ...) TORVELLA_PRINTF(1, 2);

// For a format held in a string.
template <typename TFormat, typename... TArgs,
          typename = std::enable_if_t<std::is_same<TFormat, std::string>::value>>
std::string FormatString(const TFormat& format, TArgs... args)
{
    return FormatString(format.c_str(), args...);
}

// A text from outside made fit for one log line: control bytes and DEL as
// \xNN, the backslash doubled. Only the first nMaxBytes bytes are shown,
// "..." marks a cut.
std::string EscapeForLog(const std::string& text, size_t nMaxBytes);

// A name from data made fit to be one file name: every character but
// letters, digits, '_', '-' and '.' becomes '_', and a name of dots only (or
// none) gets a leading '_', so that it cannot leave its folder or name an
// invalid path.
std::string MakeSafeFileName(const std::string& name);

// Every line feed not preceded by a carriage return becomes CR LF.
std::string ConvertLineEndsToCRLF(const std::string& text);

// Ten buffers of 15000 bytes handed out in turn: a returned text stays valid
// until ten further calls. Longer output is cut at 14997 characters. The ring
// index is not guarded; use it from one thread.
const char* FormatToRotatingBuffer(const char* pszFormat, ...) TORVELLA_PRINTF(1, 2);
// The buffer the next FormatToRotatingBuffer call will use.
char* GetCurrentRotatingBuffer();
void AdvanceRotatingBuffer();
void CreateRotatingBuffers();

const int RotatingBufferCount = 10;
const size_t RotatingBufferSize = 15000;
