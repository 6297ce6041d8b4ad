// Limits checked on XML texts from outside before a parser sees them: the
// XML parsers we use descend recursively into nested elements, so a document
// nested deep enough overflows the stack unless it is refused first.
#pragma once

#include <cstddef>
#include <string>

// Deepest element nesting any of our XML documents may have.
const unsigned MaxXmlNesting = 100;

// The deepest element nesting of an XML text, found by a flat scan (comments,
// CDATA sections, processing instructions and declarations are skipped; an
// element closed by "/>" adds no level). Stops counting once past nStopAt.
unsigned GetXmlNestingDepth(const char* pText, size_t nLength, unsigned nStopAt = MaxXmlNesting + 1);

// True when the text nests no deeper than nMaxDepth; otherwise false with the
// reason (a text ending in "\n") in *pReason when given.
bool IsXmlNestingWithin(const char* pText, size_t nLength, unsigned nMaxDepth = MaxXmlNesting,
                        std::string* pReason = nullptr);
