// Limits checked on XML texts from outside before the XML reader (TinyXML)
// sees them. The reader descends recursively into nested elements and frees
// them the same way, so a document nested deep enough overflows the stack
// unless it is refused first; and its time grows with the size of a text.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <string>

// Deepest element nesting any of our XML documents may have.
const unsigned MaxXmlNesting = 100;

// Zero bytes a text needs behind its end before the reader may have it: the
// reader steps over a whole multi-byte character before it looks at the
// character's bytes, so a character cut off by the end of the text would
// otherwise take it past the terminating zero.
const size_t XmlReaderPadding = 3;

// The deepest element nesting the reader reaches when it parses the text with
// the given encoding (the one handed to TiXmlDocument::Parse; the document's
// own declaration or byte-order mark decides an unknown one, as in the
// reader). The text is walked with the reader's own rules, its own steps
// over characters, entities and white space included: a declaration or any
// other "<?" or "<!" node ends at the first '>', a comment at "-->", a CDATA
// section at "]]>", text at the next '<', an attribute value at its quote; an
// element closed by "/>" is a level of its own. The walk stops where the
// reader stops: at the zero byte it reaches first, or at a fault it fails on.
// A second attribute of the same name, which the reader also fails on, is not
// looked for: the walk reads on there, which can only count more. Stops
// counting once past nStopAt.
unsigned GetXmlNestingDepth(const std::string& text, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING,
                            unsigned nStopAt = MaxXmlNesting + 1);

// Makes a text from outside ready for the reader, or refuses it. A text
// longer than nMaxBytes, or one the reader would nest deeper than
// MaxXmlNesting, gives false with the reason (a text ending in "\n") in
// *pReason and stays as it was. An accepted text gets XmlReaderPadding zero
// bytes behind it: hand the reader its c_str() with the same encoding.
bool PrepareXmlText(std::string* pText, TiXmlEncoding encoding, size_t nMaxBytes, std::string* pReason);
