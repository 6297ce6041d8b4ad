// The reader's nesting, found by walking a text the way TinyXML parses it,
// without building anything. Each step below follows the reader function of
// the same role (TiXmlDocument::Parse, TiXmlNode::Identify, TiXmlElement::Parse
// and ReadValue, and the Parse of the other node kinds); the character-level
// steps are the reader's own, so that the walk sees every '<', quote and end
// where the reader sees it, also in damaged or hostile text.
#include "Engine/XmlLimits.h"

#include "Engine/StringUtils.h"

#include <cstring>
#include <vector>

namespace
{
// The reader's primitive steps are protected members of its base class: this
// class, never made, lets the walk call them as they are.
class CReaderSteps : public TiXmlBase
{
public:
    using TiXmlBase::GetChar;
    using TiXmlBase::IsAlpha;
    using TiXmlBase::IsAlphaNum;
    using TiXmlBase::IsWhiteSpace;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

enum class NodeKind
{
    Declaration,
    Comment,
    CData,
    Unknown,
    Element
};

// One walk over a text that ends in XmlReaderPadding zero bytes and its
// terminator. Every step returns the position after what it read, or null
// where the reader fails, which ends the reader's whole parse.
class CDepthWalk
{
public:
    CDepthWalk(TiXmlEncoding encoding, unsigned nStopAt) : m_Encoding(encoding), m_nStopAt(nStopAt) {}

    unsigned Document(const char* p)
    {
        if (!*p)
            return 0;
        const unsigned char* pU = reinterpret_cast<const unsigned char*>(p);
        if (m_Encoding == TIXML_ENCODING_UNKNOWN && pU[0] == 0xEF && pU[1] == 0xBB && pU[2] == 0xBF)
            m_Encoding = TIXML_ENCODING_UTF8;
        p = Skip(p);
        while (p && *p && *p == '<' && !Stopped())
        {
            const NodeKind kind = Identify(p);
            if (kind == NodeKind::Element)
                p = ElementTree(p);
            else if (kind == NodeKind::Declaration)
            {
                std::string declared;
                p = Declaration(p, &declared);
                if (m_Encoding == TIXML_ENCODING_UNKNOWN)
                    m_Encoding = DeclaredEncoding(declared);
            }
            else
                p = Leaf(kind, p);
            p = Skip(p);
        }
        return m_nDeepest;
    }

private:
    // A name inside the text: the open elements' end tags are matched
    // against it.
    struct Name
    {
        const char* pBegin;
        size_t nLength;
    };

    bool Stopped() const { return m_nDeepest > m_nStopAt; }

    const char* Skip(const char* p) const { return CReaderSteps::SkipWhiteSpace(p, m_Encoding); }

    // The reader's StringEqual refuses to look at a zero byte.
    bool StartsWith(const char* p, const char* pszTag, bool bIgnoreCase = false) const
    {
        return *p && CReaderSteps::StringEqual(p, pszTag, bIgnoreCase, m_Encoding);
    }

    // One character, an entity standing for one, or (with the UTF-8
    // encoding) a whole multi-byte sequence; null for a broken numeric entity.
    const char* NextChar(const char* p, std::string* pValue = nullptr) const
    {
        char value[4] = {};
        int nLength = 0;
        p = CReaderSteps::GetChar(p, value, &nLength, m_Encoding);
        if (pValue)
            pValue->append(value, static_cast<size_t>(nLength));
        return p;
    }

    // TiXmlBase::ReadText: up to the end text and past it; null when the
    // text runs out or nothing follows the end.
    const char* ReadText(const char* p, bool bTrimWhiteSpace, const char* pszEnd, std::string* pValue = nullptr) const
    {
        if (!bTrimWhiteSpace || !TiXmlBase::IsWhiteSpaceCondensed())
        {
            while (p && *p && !StartsWith(p, pszEnd))
                p = NextChar(p, pValue);
        }
        else
        {
            p = Skip(p);
            while (p && *p && !StartsWith(p, pszEnd))
                p = CReaderSteps::IsWhiteSpace(*p) ? p + 1 : NextChar(p);
        }
        if (p && *p)
            p += std::strlen(pszEnd);
        return p && *p ? p : nullptr;
    }

    // TiXmlBase::ReadName.
    const char* ReadName(const char* p) const
    {
        auto byte = [](const char* q) { return static_cast<unsigned char>(*q); };
        if (!*p || !(CReaderSteps::IsAlpha(byte(p), m_Encoding) || *p == '_'))
            return nullptr;
        while (*p && (CReaderSteps::IsAlphaNum(byte(p), m_Encoding) || *p == '_' || *p == '-' || *p == '.' ||
                      *p == ':'))
            ++p;
        return p;
    }

    // TiXmlNode::Identify, at a '<'.
    NodeKind Identify(const char* p) const
    {
        if (StartsWith(p, "<?xml", true))
            return NodeKind::Declaration;
        if (StartsWith(p, "<!--"))
            return NodeKind::Comment;
        if (StartsWith(p, "<![CDATA["))
            return NodeKind::CData;
        if (StartsWith(p, "<!"))
            return NodeKind::Unknown;
        if (CReaderSteps::IsAlpha(static_cast<unsigned char>(p[1]), m_Encoding) || p[1] == '_')
            return NodeKind::Element;
        return NodeKind::Unknown;
    }

    // The nodes that hold no elements, each as the reader parses it.
    const char* Leaf(NodeKind kind, const char* p) const
    {
        switch (kind)
        {
        case NodeKind::Comment:
            p += 4;
            while (*p && !StartsWith(p, "-->"))
                ++p;
            return *p ? p + 3 : p;
        case NodeKind::CData:
            p += 9;
            while (*p && !StartsWith(p, "]]>"))
                ++p;
            return ReadText(p, false, "]]>");
        case NodeKind::Declaration:
            return Declaration(p, nullptr);
        default:
            // Anything else, "<>" and "</" out of place among them, ends at
            // its first '>'.
            ++p;
            while (*p && *p != '>')
                ++p;
            return *p ? p + 1 : p;
        }
    }

    // TiXmlAttribute::Parse; the value read goes to *pValue when given.
    const char* Attribute(const char* p, std::string* pValue) const
    {
        p = Skip(p);
        if (!p || !*p)
            return nullptr;
        p = ReadName(p);
        if (!p || !*p)
            return nullptr;
        p = Skip(p);
        if (!p || *p != '=')
            return nullptr;
        p = Skip(p + 1);
        if (!p || !*p)
            return nullptr;
        if (*p == '\'' || *p == '"')
        {
            const char quote[2] = {*p, 0};
            return ReadText(p + 1, false, quote, pValue);
        }
        // Unquoted, as the reader allows; a quote inside fails it.
        while (*p && !CReaderSteps::IsWhiteSpace(*p) && *p != '/' && *p != '>')
        {
            if (*p == '\'' || *p == '"')
                return nullptr;
            if (pValue)
                *pValue += *p;
            ++p;
        }
        return p;
    }

    // TiXmlDeclaration::Parse: ends at the first '>' outside the values of
    // its three attributes; the encoding's value goes to *pEncoding.
    const char* Declaration(const char* p, std::string* pEncoding) const
    {
        p += 5;
        while (p && *p)
        {
            if (*p == '>')
                return p + 1;
            p = Skip(p);
            if (!p || !*p)
                break;
            if (StartsWith(p, "version", true) || StartsWith(p, "standalone", true))
                p = Attribute(p, nullptr);
            else if (StartsWith(p, "encoding", true))
            {
                std::string value;
                p = Attribute(p, &value);
                if (pEncoding)
                    *pEncoding = value;
            }
            else
                while (*p && *p != '>' && !CReaderSteps::IsWhiteSpace(*p))
                    ++p;
        }
        return nullptr;
    }

    // What TiXmlDocument::Parse makes of the first declaration's encoding.
    static TiXmlEncoding DeclaredEncoding(const std::string& declared)
    {
        const char* pszDeclared = declared.c_str();
        if (!*pszDeclared || CReaderSteps::StringEqual(pszDeclared, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
            CReaderSteps::StringEqual(pszDeclared, "UTF8", true, TIXML_ENCODING_UNKNOWN))
            return TIXML_ENCODING_UTF8;
        return TIXML_ENCODING_LEGACY;
    }

    // TiXmlElement::Parse up to the end of its start tag. The element is a
    // level as soon as the reader begins it.
    const char* StartTag(const char* p, Name* pName, bool* pbHasContent)
    {
        const unsigned nDepth = static_cast<unsigned>(m_Open.size()) + 1;
        if (nDepth > m_nDeepest)
            m_nDeepest = nDepth;
        p = Skip(p + 1);
        const char* pNameEnd = p ? ReadName(p) : nullptr;
        if (!pNameEnd || !*pNameEnd)
            return nullptr;
        *pName = Name{p, static_cast<size_t>(pNameEnd - p)};
        p = pNameEnd;
        while (p && *p)
        {
            p = Skip(p);
            if (!p || !*p)
                return nullptr;
            if (*p == '/' || *p == '>')
            {
                *pbHasContent = *p == '>';
                if (*pbHasContent)
                    return p + 1;
                return p[1] == '>' ? p + 2 : nullptr;
            }
            p = Attribute(p, nullptr);
            if (!p || !*p)
                return nullptr;
        }
        return nullptr;
    }

    // TiXmlElement::ReadValue from p: reads text and the nodes that hold no
    // elements, and stops at an end tag ("</") or at a child element's '<'
    // (*pbChild set), returning where it stopped; null where the reader
    // fails, the end of the text included.
    const char* Content(const char* p, bool* pbChild) const
    {
        *pbChild = false;
        p = Skip(p);
        while (p && *p)
        {
            if (*p != '<')
            {
                // TiXmlText::Parse: the text ends before the next '<'.
                p = ReadText(p, true, "<");
                if (p)
                    --p;
            }
            else if (StartsWith(p, "</"))
                return p;
            else
            {
                const NodeKind kind = Identify(p);
                if (kind == NodeKind::Element)
                {
                    *pbChild = true;
                    return p;
                }
                p = Leaf(kind, p);
            }
            p = Skip(p);
        }
        return nullptr;
    }

    // The end tag of the element at "</": its name, white space, '>'. The
    // reader compares only as many characters as the name has.
    const char* EndTag(const char* p, const Name& name) const
    {
        if (std::strncmp(p + 2, name.pBegin, name.nLength) != 0)
            return nullptr;
        p = Skip(p + 2 + name.nLength);
        return p && *p == '>' ? p + 1 : nullptr;
    }

    // A top-level element with all it holds. The reader recurses once per
    // level; the walk keeps the open elements on a list of its own instead.
    const char* ElementTree(const char* p)
    {
        m_Open.clear();
        for (;;)
        {
            Name name{};
            bool bHasContent = false;
            p = StartTag(p, &name, &bHasContent);
            if (!p || Stopped())
                return nullptr;
            if (bHasContent)
                m_Open.push_back(name);
            else if (m_Open.empty())
                return p;
            bool bChild = false;
            for (;;)
            {
                p = Content(p, &bChild);
                if (!p || bChild)
                    break;
                p = EndTag(p, m_Open.back());
                m_Open.pop_back();
                if (!p || m_Open.empty())
                    return p;
            }
            if (!p)
                return nullptr;
        }
    }

    TiXmlEncoding m_Encoding;
    const unsigned m_nStopAt;
    unsigned m_nDeepest = 0;
    std::vector<Name> m_Open;
};

unsigned WalkDepth(const std::string& paddedText, TiXmlEncoding encoding, unsigned nStopAt)
{
    return CDepthWalk(encoding, nStopAt).Document(paddedText.c_str());
}
} // namespace

unsigned GetXmlNestingDepth(const std::string& text, TiXmlEncoding encoding, unsigned nStopAt)
{
    std::string padded = text;
    padded.append(XmlReaderPadding, '\0');
    return WalkDepth(padded, encoding, nStopAt);
}

bool PrepareXmlText(std::string* pText, TiXmlEncoding encoding, size_t nMaxBytes, std::string* pReason)
{
    if (pText->size() > nMaxBytes)
    {
        *pReason = "larger than " + std::to_string(nMaxBytes) + " bytes\n";
        return false;
    }
    pText->append(XmlReaderPadding, '\0');
    if (WalkDepth(*pText, encoding, MaxXmlNesting + 1) > MaxXmlNesting)
    {
        pText->resize(pText->size() - XmlReaderPadding);
        *pReason = FormatString("elements nested deeper than %u levels\n", MaxXmlNesting);
        return false;
    }
    return true;
}
