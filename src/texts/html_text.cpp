#include "texts/html_text.h"

#include <algorithm>
#include <array>
#include <optional>

namespace cvk {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool knownTag(std::string_view name)
{
    static constexpr std::array<std::string_view, 5> kTags = {"b", "i", "br", "font", "hr"};
    for (std::string_view tag : kTags)
        if (name == tag)
            return true;
    return false;
}

// "#rgb", "#rrggbb" or a colour's name: nothing that names a file or
// reaches outside the text.
bool colourValue(std::string_view v)
{
    if ((v.size() == 4 || v.size() == 7) && v[0] == '#') {
        for (size_t k = 1; k < v.size(); ++k)
            if (!isHex(v[k]))
                return false;
        return true;
    }
    if (v.empty() || v.size() > 20)
        return false;
    for (char c : v)
        if (!isAlpha(c))
            return false;
    return true;
}

// The colour attribute among a tag's attributes, or "" for none (or for
// attributes that cannot be read: a quote left open drops them all).
std::string colourAttribute(std::string_view attrs)
{
    std::string colour;
    size_t k = 0;
    while (k < attrs.size()) {
        while (k < attrs.size() && isSpace(attrs[k]))
            ++k;
        const size_t nameStart = k;
        while (k < attrs.size() && !isSpace(attrs[k]) && attrs[k] != '=')
            ++k;
        const std::string_view name = attrs.substr(nameStart, k - nameStart);
        while (k < attrs.size() && isSpace(attrs[k]))
            ++k;
        std::string_view value;
        if (k < attrs.size() && attrs[k] == '=') {
            ++k;
            while (k < attrs.size() && isSpace(attrs[k]))
                ++k;
            if (k < attrs.size() && (attrs[k] == '"' || attrs[k] == '\'')) {
                const size_t close = attrs.find(attrs[k], k + 1);
                if (close == std::string_view::npos)
                    return {};
                value = attrs.substr(k + 1, close - k - 1);
                k = close + 1;
            } else {
                const size_t start = k;
                while (k < attrs.size() && !isSpace(attrs[k]))
                    ++k;
                value = attrs.substr(start, k - start);
            }
        } else if (name.empty() && k < attrs.size()) {
            ++k;  // a stray character; nothing to name
        }
        if (colour.empty() && lower(name) == "color" && colourValue(value))
            colour = std::string(value);
    }
    return colour;
}

struct Tag {
    std::string text;  // as the renderer gets it
    size_t next;       // where the input goes on
    bool shown;        // takes a place in the text (a line break)
};

// One of the known tags at html[at] == '<', rebuilt from its name and its
// colour alone; nullopt when there is none.
std::optional<Tag> knownTagAt(std::string_view html, size_t at)
{
    const size_t n = html.size();
    size_t j = at + 1;
    const bool closing = j < n && html[j] == '/';
    if (closing)
        ++j;
    const size_t nameStart = j;
    while (j < n && isAlpha(html[j]))
        ++j;
    const std::string_view name = html.substr(nameStart, j - nameStart);
    const bool ended = j < n && (html[j] == '>' || html[j] == '<' || html[j] == '/' || isSpace(html[j]));
    const std::string lname = lower(name);
    if (name.empty() || !ended || !knownTag(lname))
        return std::nullopt;
    const size_t stop = html.find_first_of("<>", j);
    if (stop == std::string_view::npos)
        return std::nullopt;
    std::string_view inner = html.substr(j, stop - j);
    while (!inner.empty() && isSpace(inner.back()))
        inner.remove_suffix(1);
    const bool selfClosing = !closing && !inner.empty() && inner.back() == '/';
    if (selfClosing)
        inner.remove_suffix(1);
    Tag tag;
    tag.text = closing ? "</" : "<";
    tag.text += name;
    if (!closing && (lname == "font" || lname == "hr")) {
        const std::string colour = colourAttribute(inner);
        if (!colour.empty())
            tag.text += " color=" + colour;
    }
    if (selfClosing)
        tag.text += '/';
    tag.text += '>';
    // "</font<br>": the end tag lost its '>'; the break after it stays.
    tag.next = html[stop] == '>' ? stop + 1 : stop;
    tag.shown = !closing && lname == "br";
    return tag;
}

// The length of the character reference at s[0] == '&' ("&lt;", "&#60;",
// "&#x3C;"), or 0 when there is none.
size_t referenceLength(std::string_view s)
{
    size_t k = 1;
    if (k < s.size() && s[k] == '#') {
        ++k;
        const bool hex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
        if (hex)
            ++k;
        const size_t start = k;
        while (k < s.size() && k - start < 7 && (hex ? isHex(s[k]) : isDigit(s[k])))
            ++k;
        return k > start && k < s.size() && s[k] == ';' ? k + 1 : 0;
    }
    if (k >= s.size() || !isAlpha(s[k]))
        return 0;
    while (k < s.size() && k < 32 && (isAlpha(s[k]) || isDigit(s[k])))
        ++k;
    return k < s.size() && s[k] == ';' ? k + 1 : 0;
}

// The bytes of the character that starts at s[at]: a lead byte and the
// continuation bytes after it (a stray byte alone).
size_t characterLength(std::string_view s, size_t at)
{
    size_t k = at + 1;
    while (k < s.size() && k - at < 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80)
        ++k;
    return k - at;
}

}  // namespace

std::string htmlEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string htmlEscapedLines(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "<br>";
            continue;
        }
        out += htmlEscaped(text.substr(i, 1));
    }
    return out;
}

std::string shownHtml(std::string_view html, size_t maxChars)
{
    std::string out;
    out.reserve(std::min(html.size(), maxChars * 2));
    size_t shown = 0;
    const size_t n = html.size();
    size_t i = 0;
    // False (and the ellipsis written) once the text has no room left.
    const auto room = [&] {
        if (shown < maxChars)
            return true;
        out += "\u2026";
        return false;
    };
    while (i < n) {
        const char c = html[i];
        if (c == '<') {
            if (const std::optional<Tag> tag = knownTagAt(html, i)) {
                if (tag->shown && !room())
                    return out;
                out += tag->text;
                shown += tag->shown ? 1 : 0;
                i = tag->next;
                continue;
            }
        }
        if (!room())
            return out;
        ++shown;
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            const size_t length = referenceLength(html.substr(i));
            if (length > 0) {
                out.append(html.substr(i, length));
                i += length;
                continue;
            }
            out += "&amp;";
        } else if (c == ' ' && i > 0 && html[i - 1] == ' ') {
            out += "&nbsp;";
        } else {
            const size_t length = characterLength(html, i);
            out.append(html.substr(i, length));
            i += length;
            continue;
        }
        ++i;
    }
    return out;
}

}  // namespace cvk
