/*
 * Reads and writes settings text in the INI dialect that QSettings uses, converting between raw
 * bytes and an IniDocument of sections that map keys to IniValues. For each entry, parseIni first
 * tries the one-pass quickLine reader. When that declines, parseIni falls back to readLine, which
 * cuts out one logical line, then unescapeKey decodes the key and unescapeValue plus valueOf
 * decode the value. Text that cannot be read faithfully does not stop the parse: a byte-order
 * mark, stray bytes, an open quote, an unreachable key or a line without '=' each clear
 * parse.sound. writeIni reverses the path through escapeKey, writeValue and escapeValue, writing
 * the empty section as [General].
 */
#include "platform/ini_text.h"

#include <algorithm>
#include <optional>

namespace cvk {

namespace {

// ------------------------------------------------------------ UTF-8

constexpr char32_t kReplacement = 0xFFFD;

// The code point at text[i] (advancing i); a malformed sequence gives
// U+FFFD and consumes one byte.
char32_t nextCodePoint(std::string_view text, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // length is the sequence length taken from the lead byte, cp starts with the lead byte's
    // payload bits, and min is the smallest code point that length may encode.
    int length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end of the text is malformed. Only one byte is consumed, so the
    // caller resumes at the very next byte.
    if (i + static_cast<size_t>(length) > text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + static_cast<size_t>(k));
        if ((next & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, values beyond 0x10FFFF and surrogates are rejected. Example: 0xC1 0x81 gives
    // cp = (1 << 6) | 1 = 65, which is below min 0x80, so the result is U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<size_t>(length);
    return cp;
}

// Reverses nextCodePoint for the values it returns. Example: 0xE9 becomes 0xC3 (0xC0 | 3) followed
// by 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A code point beyond the first plane becomes a surrogate pair. Example: 0x1F600 - 0x10000 =
// 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Only a high unit directly followed by a low unit is joined. A lone surrogate of either kind
// becomes U+FFFD, so every unit maps to a code point that appendUtf8 can encode.
std::string utf8Of(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// A settings file is text: NUL and the other control characters besides
// white space, or malformed UTF-8, mean it is damaged.
bool plainText(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
                return false;
            ++i;
            continue;
        }
        const size_t at = i;
        // nextCodePoint returns kReplacement for malformed bytes, but a replacement result is
        // accepted when the bytes at that position are exactly the three-byte literal compared
        // here.
        if (nextCodePoint(text, i) == kReplacement && !(text.substr(at, 3) == "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

// ------------------------------------------------------------ lines

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Marks the bytes at which readLine must stop and look: both line breaks, the quote, ';', '=' and
// the backslash. The table is built at compile time, so the inner scan costs one lookup per byte.
struct SpecialTable {
    bool special[256] = {};
    constexpr SpecialTable()
    {
        for (unsigned char c : {'\n', '\r', '"', ';', '=', '\\'})
            special[c] = true;
    }
};
constexpr SpecialTable kSpecial;
bool isSpecial(char c) { return kSpecial.special[static_cast<unsigned char>(c)]; }

// Unlike isSpace, this also strips form feed and vertical tab.
std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// text is a view into the parsed data, and equals is an offset within text. openQuote can only be
// true for a line that ran to the end of the data, because a quoted break or ';' does not end a
// line.
struct Line {
    std::string_view text;
    size_t equals = std::string_view::npos;  // within text
    bool openQuote = false;
};

// The next logical line from pos: comments (';' at a line's start) are
// skipped, a ';' outside quotes ends the line, quoted newlines and escaped
// ones continue it, and the first '=' outside quotes splits key and value.
bool readLine(std::string_view data, size_t& pos, Line& line)
{
    // Leading white space is skipped here, including blank lines.
    size_t start = pos;
    while (start < data.size() && isSpace(data[start]))
        ++start;
    bool inQuotes = false;
    size_t equals = std::string_view::npos;
    size_t i = start;
    while (i < data.size()) {
        char ch = data[i];
        // Runs over ordinary bytes. Reaching the end of the data ends the line at that point.
        while (!isSpecial(ch)) {
            if (++i == data.size())
                goto end;
            ch = data[i];
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equals == std::string_view::npos)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            // A break as the very first byte moves start past it instead of producing an empty
            // line.
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                // Stepping back leaves the break unread. pos then points at it, and the next call
                // skips it as leading space.
                --i;
                goto end;
            }
        } else if (ch == '\\') {
            // A backslash takes the next byte with it, so an escaped '=', quote or ';' loses its
            // meaning here and an escaped break continues the line. A following \r\n or \n\r pair
            // counts as a single break.
            if (i < data.size()) {
                const char escaped = data[i++];
                if (i < data.size()) {
                    const char after = data[i];
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else {  // ';'
            // A ';' as the first byte starts a comment. The comment, the rest of its physical line
            // and the white space after it are dropped, and the line restarts there.
            if (i == start + 1) {
                while (i < data.size() && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < data.size() && isSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                goto end;
            }
        }
    }
end:
    pos = i;
    line.text = data.substr(start, i - start);
    // The offset is made relative to text so that callers can slice line.text directly.
    line.equals = equals == std::string_view::npos ? equals : equals - start;
    line.openQuote = inQuotes;
    // Returns false only when nothing but white space and comments remained, and that ends
    // parseIni's loop.
    return !line.text.empty();
}

// ------------------------------------------------------------ keys

int hexValue(char32_t c)
{
    // Accepts ASCII hex digits in either case and returns -1 for anything else.
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Reverses escapeKey. '\' becomes '/', %XX and %UXXXX become the code point they spell, and a '%'
// without valid digits stays literal. Example: "a%20b\c" becomes "a b/c".
std::string unescapeKey(std::string_view key)
{
    // The key is decoded to code points first, so digit counts are in characters and a multi-byte
    // character after '%' is never read as a digit.
    std::u32string decoded;
    for (size_t i = 0; i < key.size();)
        decoded += nextCodePoint(key, i);
    std::string out;
    for (size_t i = 0; i < decoded.size();) {
        const char32_t c = decoded[i];
        if (c == '\\') {
            out += '/';
            ++i;
            continue;
        }
        // A '%' that is the last character has no digits and is copied as it stands.
        if (c != '%' || i + 1 == decoded.size()) {
            appendUtf8(out, c);
            ++i;
            continue;
        }
        size_t first = i + 1;
        size_t digits = 2;
        if (decoded[first] == 'U') {
            ++first;
            digits = 4;
        }
        // The digits are read as QString::toUShort reads them: white space
        // around them and a '+' are allowed.
        char32_t value = 0;
        // The digits occupy a fixed width (2, or 4 after 'U') that must fit in the key. Example:
        // "%U00e9" gives 0xE9.
        bool ok = first + digits <= decoded.size();
        if (ok) {
            std::u32string_view slice = std::u32string_view(decoded).substr(first, digits);
            const auto space = [](char32_t w) { return w == ' ' || (w >= '\t' && w <= '\r'); };
            while (!slice.empty() && space(slice.front()))
                slice.remove_prefix(1);
            while (!slice.empty() && space(slice.back()))
                slice.remove_suffix(1);
            if (!slice.empty() && slice.front() == '+')
                slice.remove_prefix(1);
            // ok requires at least one character left after trimming, and every remaining
            // character must be a hex digit. Invalid digits still feed value as 0, but value is
            // then discarded.
            ok = !slice.empty();
            for (char32_t digit : slice) {
                const int v = hexValue(digit);
                ok = ok && v >= 0;
                value = value * 16 + static_cast<char32_t>(std::max(v, 0));
            }
        }
        // On failure only the '%' is written, and scanning resumes right after it, so the would-be
        // digits come out literally.
        if (!ok) {
            out += '%';
            ++i;
            continue;
        }
        // A surrogate spelled with %U cannot stand alone in UTF-8 and becomes U+FFFD. The whole
        // fixed-width slice is consumed, including any spaces that were trimmed.
        appendUtf8(out, value >= 0xD800 && value <= 0xDFFF ? kReplacement : value);
        i = first + digits;
    }
    return out;
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Letters, digits, '_', '-' and '.' pass through unchanged, and '/' becomes '\'. Anything else up
// to 0xFF becomes %XX in upper-case hex, and larger code points become %UXXXX per UTF-16 unit.
// Example: "a b/é" gives "a%20b\%E9".
void escapeKey(std::string_view key, std::string& out)
{
    for (size_t i = 0; i < key.size();) {
        const char32_t c = nextCodePoint(key, i);
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHexUpper[c / 16];
            out += kHexUpper[c % 16];
        } else {
            // Beyond the first plane each UTF-16 unit is written on its own.
            std::u16string units;
            // Example: 0x1F600 is written as "%UD83D%UDE00", which unescapeKey decodes unit by
            // unit.
            appendUtf16(units, c);
            for (char16_t u : units) {
                out += "%U";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += kHexUpper[(u >> shift) & 0xF];
            }
        }
    }
}

// A key path with an empty part ("a//b", "/a", "a/") names nothing
// QSettings can reach.
bool reachableKey(std::string_view key)
{
    return !key.empty() && key.front() != '/' && key.back() != '/' &&
           key.find("//") == std::string_view::npos;
}

// ------------------------------------------------------------ values

// The value's text with escapes and quotes resolved; unquoted commas split
// it into a list.
std::vector<std::u16string> unescapeValue(std::string_view str)
{
    // chopLimit marks how much of result is protected from trailing-space trimming. Output
    // produced by an escape or a quote is never chopped; only spaces typed literally after the
    // last such point are.
    std::vector<std::u16string> parts;
    std::u16string result;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    size_t i = 0;
    size_t chopLimit = 0;

    const auto chopTrailingSpaces = [&] {
        while (result.size() > chopLimit && (result.back() == u' ' || result.back() == u'\t'))
            result.pop_back();
    };
    const auto skipSpaces = [&] {
        while (i < str.size() && (str[i] == ' ' || str[i] == '\t'))
            ++i;
    };
    // Leading spaces of the first part are dropped.
    skipSpaces();
    chopLimit = result.size();
    while (i < str.size()) {
        const char ch = str[i];
        if (ch == '\\') {
            ++i;
            // A lone backslash at the end keeps the spaces before it.
            if (i >= str.size()) {
                parts.push_back(std::move(result));
                return parts;
            }
            const char e = str[i++];
            char16_t simple = 0;
            switch (e) {
            case 'a': simple = u'\a'; break;
            case 'b': simple = u'\b'; break;
            case 'f': simple = u'\f'; break;
            case 'n': simple = u'\n'; break;
            case 'r': simple = u'\r'; break;
            case 't': simple = u'\t'; break;
            case 'v': simple = u'\v'; break;
            case '"': simple = u'"'; break;
            case '?': simple = u'?'; break;
            case '\'': simple = u'\''; break;
            case '\\': simple = u'\\'; break;
            default: break;
            }
            if (simple) {
                result += simple;
            } else if (e == 'x') {
                // A "\x" with no hex digit after it produces nothing. Digits are read greedily
                // with no length limit and wrap within 16 bits.
                if (i < str.size() && hexValue(static_cast<unsigned char>(str[i])) >= 0) {
                    char16_t value = 0;
                    while (i < str.size() && hexValue(static_cast<unsigned char>(str[i])) >= 0)
                        value = static_cast<char16_t>(value * 16 +
                                                      hexValue(static_cast<unsigned char>(str[i++])));
                    result += value;
                }
            } else if (e >= '0' && e <= '7') {
                // Octal digits are likewise read greedily, so "\101" gives 'A' and "\0" gives a
                // zero unit.
                char16_t value = static_cast<char16_t>(e - '0');
                while (i < str.size() && str[i] >= '0' && str[i] <= '7')
                    value = static_cast<char16_t>(value * 8 + (str[i++] - '0'));
                result += value;
            } else if (e == '\n' || e == '\r') {
                if (i < str.size() && (str[i] == '\n' || str[i] == '\r') && str[i] != e)
                    ++i;
            }
            chopLimit = result.size();
            continue;
        }
        // Quotes toggle and disappear. Spaces after a closing quote are skipped, and marking the
        // part as quoted keeps its trailing spaces: a quoted "a " stays "a ".
        if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
            chopLimit = result.size();
            continue;
        }
        // An unquoted comma closes the current part. Example: "a , b" gives the parts "a" and "b".
        if (ch == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces();
            isList = true;
            parts.push_back(std::move(result));
            result.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
            continue;
        }
        // Copies a run up to the next backslash, quote or comma; the current byte is always taken.
        // ASCII is widened directly, and other bytes are decoded as UTF-8 into UTF-16, with
        // malformed bytes becoming U+FFFD.
        size_t j = i + 1;
        while (j < str.size() && str[j] != '\\' && str[j] != '"' && str[j] != ',')
            ++j;
        const std::string_view run = str.substr(i, j - i);
        for (size_t k = 0; k < run.size();) {
            const auto c = static_cast<unsigned char>(run[k]);
            if (c < 0x80) {
                result += static_cast<char16_t>(c);
                ++k;
            } else {
                appendUtf16(result, nextCodePoint(run, k));
            }
        }
        i = j;
    }
    // Trailing spaces of the last part are cut unless that part was quoted.
    if (!quoted)
        chopTrailingSpaces();
    (void)isList;
    parts.push_back(std::move(result));
    return parts;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// One value as QSettings takes it: "@ByteArray(...)" is a block, other
// "@Kind(...)" forms are values the program does not use, "@@" starts a
// text that begins with '@'.
IniValue valueOf(const std::u16string& text)
{
    IniValue value;
    if (!text.empty() && text.front() == u'@') {
        if (text.back() == u')') {
            if (startsWith(text, u"@ByteArray(")) {
                value.kind = IniValue::Kind::Bytes;
                // The 11 units of the prefix and the closing ')' are dropped. A unit above 0xFF
                // cannot be a byte and becomes '?'. Example: "@ByteArray(ab)" has size 14, so k
                // runs over 11 and 12 and gives "ab".
                value.data.reserve(text.size() - 12);
                for (size_t k = 11; k + 1 < text.size(); ++k)
                    value.data += static_cast<char>(text[k] <= 0xFF ? text[k] : u'?');
                return value;
            }
            // QSettings writes a text holding a zero character this way.
            if (startsWith(text, u"@String(")) {
                // Drops the 8 units of "@String(" and the closing ')'.
                value.data = utf8Of(std::u16string_view(text).substr(8, text.size() - 9));
                return value;
            }
            // Kinds that are recognised but unused are marked Foreign. The string_view overload of
            // valueOf then keeps the raw text, so writeValue writes it back unchanged.
            for (std::u16string_view prefix :
                 {u"@Variant(", u"@DateTime(", u"@Rect(", u"@Size(", u"@Point(", u"@Invalid("}) {
                if (startsWith(text, prefix)) {
                    value.kind = IniValue::Kind::Foreign;
                    return value;
                }
            }
        }
        // "@@x" reads as "@x". Any other text starting with '@', including a kind without its
        // closing ')', stays as written.
        if (startsWith(text, u"@@")) {
            value.data = utf8Of(std::u16string_view(text).substr(1));
            return value;
        }
    }
    value.data = utf8Of(text);
    return value;
}

// How the quick value reader takes each byte.
enum : uint8_t { kPlain, kBackslash, kEnd, kOdd };
// kPlain bytes are copied and kBackslash starts an escape. kEnd ('\r' or ';') ends an unquoted
// value. kOdd covers control bytes, non-ASCII bytes, the quote and the comma, which need a closer
// look or the general path. '\n' never reaches the table because the scan stops before it.
struct ValueClass {
    uint8_t kind[256] = {};
    constexpr ValueClass()
    {
        for (int c = 0; c < 0x20; ++c)
            kind[c] = kOdd;
        for (int c = 0x80; c < 0x100; ++c)
            kind[c] = kOdd;
        kind[static_cast<unsigned char>('\t')] = kPlain;
        kind[static_cast<unsigned char>('\\')] = kBackslash;
        kind[static_cast<unsigned char>('\r')] = kEnd;
        kind[static_cast<unsigned char>(';')] = kEnd;
        kind[static_cast<unsigned char>('"')] = kOdd;
        kind[static_cast<unsigned char>(',')] = kOdd;
    }
};
constexpr ValueClass kValueClass;

// Nearly every line the program writes is "key=value" with a plain key and
// a value that needs no list, no spaces trimmed and no UTF-8 decoding: such
// a line is read and decoded in one pass here, straight into its bytes.
// Anything else (nullopt) goes the general way from the line's start.
struct QuickLine {
    std::string_view key;
    IniValue value;
};

// On success, advances pos past the value and returns the key with its decoded value. On nullopt,
// pos is left untouched, so readLine starts over from the same place.
std::optional<QuickLine> quickLine(std::string_view data, size_t& pos)
{
    size_t i = pos;
    while (i < data.size() && isSpace(data[i]))
        ++i;
    const size_t keyStart = i;
    while (i < data.size()) {
        const char c = data[i];
        // The key must be printable ASCII without any special byte (including '\', ';' and the
        // quote) up to the '='. A leading '[' means a section header.
        if (c == '=' || isSpecial(c) || c == '[' || static_cast<unsigned char>(c) < 0x20 || (c & 0x80))
            break;
        ++i;
    }
    if (i == data.size() || data[i] != '=' || i == keyStart || data[keyStart] == '[')
        return std::nullopt;
    const std::string_view key = trimmed(data.substr(keyStart, i - keyStart));
    ++i;
    // The general path would trim a space after '=', so such a line goes there.
    if (i < data.size() && (data[i] == ' ' || data[i] == '\t'))
        return std::nullopt;

    static constexpr std::string_view kBlock = "@ByteArray(";
    const std::string_view rest = data.substr(i);
    // A block may also begin one byte in, as when the value opens with a quote.
    const bool block =
        rest.substr(0, kBlock.size()) == kBlock || (!rest.empty() && rest.substr(1, kBlock.size()) == kBlock);
    // The value ends at the line's end at the latest (a quoted newline
    // goes the general way), and decoding never lengthens it.
    const size_t lineLength = std::min(rest.size(), rest.find('\n'));
    // out is sized to the whole line so that o never runs past it. Each step writes at most as
    // many bytes as it reads.
    std::string out(lineLength, '\0');
    char* o = out.data();
    bool inQuotes = false;
    const char* p = rest.data();
    const char* const stop = p + lineLength;
    const auto hex = [](char c) { return hexValue(static_cast<unsigned char>(c)); };
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    while (p < stop) {
        const char c = *p;
        const uint8_t kind = kValueClass.kind[static_cast<unsigned char>(c)];
        if (kind == kPlain) {
            *o++ = c;
            ++p;
            continue;
        }
        // Inside quotes, ';' is data. A '\r' there means a quoted line break, which readLine would
        // join, so the general path takes that line.
        if (kind == kEnd) {
            if (!inQuotes)
                break;
            if (c != ';')
                return std::nullopt;
            *o++ = c;
            ++p;
            continue;
        }
        if (kind == kOdd) {
            if (c == '"') {
                inQuotes = !inQuotes;
                ++p;
                // The general path drops spaces after a closing quote, so that case goes there.
                if (!inQuotes && p < stop && (*p == ' ' || *p == '\t'))
                    return std::nullopt;
                continue;
            }
            if (c == ',' && inQuotes) {
                *o++ = c;
                ++p;
                continue;
            }
            // An unquoted comma would make a list, and control or non-ASCII bytes need UTF-8
            // checking. Both go the general path.
            return std::nullopt;
        }
        // A backslash. Zero bytes fill most of a stored block: "\0" not
        // followed by another octal digit comes first.
        if (stop - p < 2)
            return std::nullopt;
        const char e = p[1];
        p += 2;
        if (e == '0' && (p == stop || !octal(*p))) {
            *o++ = '\0';
            continue;
        }
        unsigned value = 0;
        switch (e) {
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
            value = static_cast<unsigned>(e - '0');
            while (p < stop && octal(*p))
                value = (value * 8 + static_cast<unsigned>(*p++ - '0')) & 0xFFFF;
            break;
        case 'x':
            // A "\x" without a digit yields nothing, as in unescapeValue.
            if (p == stop || hex(*p) < 0)
                continue;
            while (p < stop && hex(*p) >= 0)
                value = (value * 16 + static_cast<unsigned>(hex(*p++))) & 0xFFFF;
            break;
        case 'a': *o++ = '\a'; continue;
        case 'b': *o++ = '\b'; continue;
        case 'f': *o++ = '\f'; continue;
        case 'n': *o++ = '\n'; continue;
        case 'r': *o++ = '\r'; continue;
        case 't': *o++ = '\t'; continue;
        case 'v': *o++ = '\v'; continue;
        case '"':
        case '?':
        case '\'':
        case '\\': *o++ = e; continue;
        default:
            // An escaped newline joins lines, an escaped lead byte leaves its
            // tail undecodable, a control character marks damage.
            if (static_cast<unsigned char>(e) < 0x20 || (e & 0x80))
                return std::nullopt;
            continue;  // skipped, as QSettings does
        }
        // In a block, each escape becomes one byte, with larger values becoming '?' as valueOf
        // does. In a text only ASCII fits, because a larger unit would need UTF-8 encoding.
        if (block)
            *o++ = static_cast<char>(value <= 0xFF ? value : '?');
        else if (value < 0x80)
            *o++ = static_cast<char>(value);
        else
            return std::nullopt;
    }
    // Spaces before the end are cut unless quoted: the general way does it.
    const char last = p > rest.data() ? p[-1] : 0;
    // An unclosed quote goes the general path, which also flags the file.
    if (inQuotes || last == ' ' || last == '\t')
        return std::nullopt;
    out.resize(static_cast<size_t>(o - out.data()));
    QuickLine line{key, {}};
    if (block) {
        // The decoded block must still start with the prefix and end in ')'. A quoted block has
        // already lost its quotes at this point, which is why the test runs on out.
        if (out.size() < kBlock.size() + 1 || out.compare(0, kBlock.size(), kBlock) != 0 || out.back() != ')')
            return std::nullopt;
        out.pop_back();
        out.erase(0, kBlock.size());
        line.value = {IniValue::Kind::Bytes, std::move(out)};
    } else {
        // A text starting with '@' may be "@@", "@String" or a foreign kind, and valueOf decides
        // which.
        if (!out.empty() && out.front() == '@')
            return std::nullopt;
        line.value = {IniValue::Kind::Text, std::move(out)};
    }
    // pos lands on the byte that ended the value: a '\n', a '\r', a ';' or the end of the data.
    // The next call skips that byte as white space or readLine drops it as a comment.
    pos = static_cast<size_t>(p - data.data());
    return line;
}

// A list (unquoted commas) of texts reads as its texts joined with ", ";
// one with an '@' part other than "@@" is a list of values the program does
// not use.
IniValue valueOf(std::string_view raw)
{
    // Example: "a, @@b" reads as the text "a, @b", while "a, @Rect(1)" makes the whole value
    // Foreign.
    const std::vector<std::u16string> parts = unescapeValue(raw);
    IniValue value;
    if (parts.size() == 1)
        value = valueOf(parts.front());
    else
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::u16string_view part = parts[i];
            if (startsWith(part, u"@@"))
                value.data += (i ? ", " : "") + utf8Of(part.substr(1));
            else if (startsWith(part, u"@"))
                value.kind = IniValue::Kind::Foreign;
            else
                value.data += (i ? ", " : "") + utf8Of(part);
        }
    // A foreign value keeps its raw text, trimmed, in place of any parts collected, so that
    // writeValue can write it back verbatim.
    if (value.kind == IniValue::Kind::Foreign)
        value.data = std::string(trimmed(raw));
    return value;
}

// Writes lower-case hex with no leading zeros, so 0 gives "0". Eight digits cover any 32-bit
// unsigned value.
void appendHex(std::string& out, unsigned value)
{
    static constexpr char kHexLower[] = "0123456789abcdef";
    char digits[8];
    int n = 0;
    do {
        digits[n++] = kHexLower[value % 16];
        value /= 16;
    } while (value);
    while (n)
        out += digits[--n];
}

bool isHexDigit(char32_t c) { return hexValue(c) >= 0; }

// One value's text in QSettings' escaping. Byte blocks go through as
// Latin-1 with everything from 0x7F escaped; texts keep their UTF-8.
template <typename NextFn>
void escapeValue(std::string& out, bool textCodec, NextFn next)
{
    // next(c) yields one code point per call and returns false at the end, so callers can feed a
    // prefix, the data and a suffix without building a copy. After a "\0" or "\x" escape, a
    // following hex digit is escaped too, because a reader would otherwise take it as more digits:
    // a zero then 'a' gives "\0\x61".
    const size_t start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    char32_t c = 0;
    while (next(c)) {
        // Separators cause the whole value to be quoted rather than escaped. The test looks at the
        // characters themselves, not at what was written.
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(c)) {
            out += "\\x";
            appendHex(out, c);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case 0:
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += static_cast<char>(c);
            break;
        default:
            // Control characters are always written as "\x" escapes. In a byte block, values from
            // 0x7F up are escaped as well, while a text writes them as UTF-8.
            if (c <= 0x1F || (c >= 0x7F && !textCodec)) {
                out += "\\x";
                appendHex(out, c);
                escapeNextIfDigit = true;
            } else if (textCodec) {
                appendUtf8(out, c);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    // Quotes also protect a leading or trailing space that the reader would otherwise trim. The
    // opening quote is inserted at start afterwards, because the need is only known once the value
    // is written.
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), '"');
        out += '"';
    }
}

void writeValue(std::string& out, const IniValue& value)
{
    switch (value.kind) {
    case IniValue::Kind::Foreign: {
        // A backslash that ended the file escaped nothing; written before a
        // line break it would join the next line to this value.
        std::string_view raw = value.data;
        const size_t kept = raw.find_last_not_of('\\');
        // Example: raw text ending in three backslashes has an odd count and loses one, while two
        // stay.
        if ((raw.size() - (kept == std::string_view::npos ? 0 : kept + 1)) % 2 == 1)
            raw.remove_suffix(1);
        out += raw;
        return;
    }
    case IniValue::Kind::Bytes: {
        static constexpr std::string_view kOpen = "@ByteArray(";
        size_t k = 0;
        // The block is streamed as prefix, bytes and ')' through the single counter k. Bytes are
        // read as unsigned, so every value from 0x7F up is escaped.
        const size_t total = kOpen.size() + value.data.size() + 1;
        escapeValue(out, false, [&](char32_t& c) {
            if (k == total)
                return false;
            if (k < kOpen.size())
                c = static_cast<unsigned char>(kOpen[k]);
            else if (k + 1 < total)
                c = static_cast<unsigned char>(value.data[k - kOpen.size()]);
            else
                c = ')';
            ++k;
            return true;
        });
        return;
    }
    case IniValue::Kind::Text: {
        // As QSettings writes texts: one holding a zero character as
        // "@String(...)", one of its own starting with '@' with a second '@'
        // that tells it apart from the special values.
        std::string_view prefix;
        std::string_view suffix;
        if (value.data.find('\0') != std::string::npos) {
            prefix = "@String(";
            suffix = ")";
        } else if (!value.data.empty() && value.data.front() == '@') {
            prefix = "@";
        }
        size_t k = 0;
        size_t p = 0;
        size_t s = 0;
        // The prefix, the UTF-8 data decoded one code point at a time, and the suffix are fed in
        // that order through three separate counters.
        escapeValue(out, true, [&](char32_t& c) {
            if (p < prefix.size()) {
                c = static_cast<unsigned char>(prefix[p++]);
                return true;
            }
            if (k < value.data.size()) {
                c = nextCodePoint(value.data, k);
                return true;
            }
            if (s < suffix.size()) {
                c = static_cast<unsigned char>(suffix[s++]);
                return true;
            }
            return false;
        });
        return;
    }
    }
}

}  // namespace

// ------------------------------------------------------------ document

const IniValue* IniDocument::find(const std::string& section, const std::string& key) const
{
    // Returns nullptr when either the section or the key is absent.
    const auto s = sections_.find(section);
    if (s == sections_.end())
        return nullptr;
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

void IniDocument::set(const std::string& section, const std::string& key, IniValue value)
{
    // Creates the section on first use and replaces any existing value under the key.
    sections_[section].insert_or_assign(key, std::move(value));
}

// Returns false when the key was not there. A section left empty is removed along with its last
// key.
bool IniDocument::erase(const std::string& section, const std::string& key)
{
    const auto s = sections_.find(section);
    if (s == sections_.end() || s->second.erase(key) == 0)
        return false;
    if (s->second.empty())
        sections_.erase(s);
    return true;
}

IniParse parseIni(std::string_view text)
{
    IniParse parse;
    // QSettings reads past a byte-order mark but flags the file, which a
    // program of ours never writes: a copy is kept before the rewrite.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        parse.sound = false;
    }
    std::string section;  // "" or the section's name followed by '/'
    const auto add = [&](std::string_view key, IniValue value) {
        // The key is unescaped and joined to the section prefix before being split at the first
        // '/'. Example: key "a\b" in section [s] gives "s/a/b", stored as section "s" with key
        // "a/b".
        const std::string full = section + unescapeKey(key);
        if (!reachableKey(full)) {
            // Kept aside with the original before a rewrite drops it.
            parse.sound = false;
            return;
        }
        const size_t slash = full.find('/');
        if (slash == std::string::npos)
            parse.document.set("", full, std::move(value));
        else
            parse.document.set(full.substr(0, slash), full.substr(slash + 1), std::move(value));
    };
    size_t pos = 0;
    Line line;
    for (;;) {
        // The quick reader is tried at every entry. When it declines, pos is unchanged and
        // readLine takes the same text.
        if (std::optional<QuickLine> quick = quickLine(text, pos)) {
            add(quick->key, std::move(quick->value));
            continue;
        }
        if (!readLine(text, pos, line))
            break;
        if (!plainText(line.text))
            parse.sound = false;
        // A backslash left hanging at the file's end escapes nothing: a file
        // cut off there.
        if (pos == text.size()) {
            const size_t kept = line.text.find_last_not_of('\\');
            const size_t trailing = line.text.size() - (kept == std::string_view::npos ? 0 : kept + 1);
            if (trailing % 2 == 1)
                parse.sound = false;
        }
        if (line.openQuote)
            parse.sound = false;
        // line.text is never empty here, because readLine returned true. A missing ']' flags the
        // file, and the rest of the line is used as the name.
        if (line.text.front() == '[') {
            size_t close = line.text.find(']');
            if (close == std::string_view::npos) {
                parse.sound = false;
                close = line.text.size();
            }
            const std::string_view name = trimmed(line.text.substr(1, close - 1));
            const auto equalsIgnoringCase = [&](std::string_view word) {
                return name.size() == word.size() &&
                       std::equal(name.begin(), name.end(), word.begin(),
                                  [](char a, char b) { return (a | 0x20) == b; });
            };
            // "[general]" in any case names the empty section, and "[%general]" names a section
            // literally called general with its case kept. Any other name is unescaped.
            if (equalsIgnoringCase("general"))
                section.clear();
            else if (equalsIgnoringCase("%general"))
                section = std::string(name.substr(1)) + "/";
            else
                section = unescapeKey(name) + "/";
            continue;
        }
        // A line without '=' outside quotes is neither a header nor an entry and is dropped.
        if (line.equals == std::string_view::npos) {
            parse.sound = false;
            continue;
        }
        add(trimmed(line.text.substr(0, line.equals)), valueOf(line.text.substr(line.equals + 1)));
    }
    return parse;
}

std::string writeIni(const IniDocument& document)
{
    std::string out;
    bool first = true;
    // Sections are separated by one blank line, and a section with no entries writes nothing.
    for (const auto& [section, entries] : document.sections()) {
        if (entries.empty())
            continue;
        if (!first)
            out += '\n';
        first = false;
        if (section.empty()) {
            out += "[General]\n";
        } else {
            std::string name;
            escapeKey(section, name);
            // An escaped name that reads "general" in any case gets a '%', so parseIni reads it
            // back as that section rather than the empty one: "General" is written as
            // "[%General]".
            const bool general =
                name.size() == 7 && std::equal(name.begin(), name.end(), "general",
                                               [](char a, char b) { return (a | 0x20) == b; });
            out += general ? "[%" + name + "]\n" : "[" + name + "]\n";
        }
        for (const auto& [key, value] : entries) {
            // Escaping turns a '/' in a key into '\', so a key "a/b" under section "s" reads back
            // as "s/a/b" and splits into the same section and key again.
            escapeKey(key, out);
            out += '=';
            writeValue(out, value);
            out += '\n';
        }
    }
    return out;
}

}  // namespace cvk
