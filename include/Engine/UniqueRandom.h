// Random numbers for the ids the reports send (a statistics session, a hit,
// a mail's Message-ID), which must differ between runs of any program. The C
// library's generator cannot give them: the settings program never seeds
// it, the renderer seeds it with the second it starts (and not at all in
// its testing mode), and it has 32,768 values.
#pragma once

// 64 bits from the system's random source.
unsigned long long UniqueRandom64();
