/*
 * Encodes and decodes the line protocol between a caller and the running window. escape and
 * unescape keep each argument or reply text on one line, encodeRequest and encodeReply build the
 * messages, and parseRequest and parseReply read them back. parseRequest is called again with
 * everything received so far each time more arrives, so it can answer Incomplete until the data is
 * whole or the caller closes. parseReply takes one finished line.
 */
#include "platform/window_channel.h"

#include <charconv>

namespace cvk::channel {

namespace {

// Parses the whole of text as a decimal int. It gives nullopt for an empty text, for trailing
// characters such as "1x", or for a value out of int range. from_chars also takes a leading minus,
// so callers check the sign themselves.
std::optional<int> number(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

}  // namespace

// Doubling the backslash keeps an escaped line break apart from a real backslash followed by n. A
// line break becomes the two characters \n, while a backslash then n becomes the three characters
// \\n. Every other character, tab included, passes unchanged.
std::string escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescape(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        // A backslash at the very end has no character to escape, so the whole line is rejected
        // rather than the backslash being lost.
        if (++i == line.size())
            return std::nullopt;
        switch (line[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::string encodeRequest(const std::vector<std::string>& arguments)
{
    std::string out = std::string(kRequestWord) + ' ' + std::to_string(kFormat) + ' ' +
                      std::to_string(arguments.size()) + '\n';
    for (const std::string& a : arguments)
        out += escape(a) + '\n';
    return out;
}

std::string encodeReply(const WindowReply& reply)
{
    return std::string(kReplyWord) + ' ' + std::to_string(reply.code) + ' ' + escape(reply.text) + '\n';
}

ParsedRequest parseRequest(std::string_view received, bool ended)
{
    ParsedRequest result;
    auto malformed = [&result](std::string why) {
        result.state = ParsedRequest::State::Malformed;
        result.problem = std::move(why);
        return result;
    };
    // The bound is checked on every call. A peer that keeps sending without a line break is
    // therefore dropped once it passes kMaxRequestBytes, even before any header could be
    // recognised.
    if (received.size() > kMaxRequestBytes)
        return malformed("the request is too long");
    const size_t headerEnd = received.find('\n');
    const bool whole = headerEnd != std::string_view::npos;
    const std::string_view start = received.substr(0, headerEnd);
    const std::string_view prefix = "cvkeys-request ";
    static_assert(kRequestWord == "cvkeys-request");
    // Until the first line is whole, it may still turn into the header.
    const bool header =
        whole ? start.starts_with(prefix) : prefix.starts_with(start) || start.starts_with(prefix);
    // Traced: "cvkeys-req" that has not ended stays Incomplete. The same text after the caller
    // closes, or a whole first line "open x", gives Legacy once ended. A Legacy result carries no
    // arguments.
    if (!header || !whole) {
        // An older caller's command line is whole once it has closed.
        if (ended)
            result.state = ParsedRequest::State::Legacy;
        return result;
    }
    const std::string_view fields = start.substr(prefix.size());
    const size_t space = fields.find(' ');
    if (space == std::string_view::npos)
        return malformed("the request's first line has no argument count");
    const std::optional<int> format = number(fields.substr(0, space));
    const std::optional<int> count = number(fields.substr(space + 1));
    if (!format || *format != kFormat)
        return malformed("the request's format is not " + std::to_string(kFormat));
    if (!count || *count < 0 || static_cast<size_t>(*count) > kMaxArguments)
        return malformed("the request's argument count is out of range");
    // Example: "cvkeys-request 1 2\na\\nb\nc\n" yields the arguments "a", line break, "b" and then
    // "c", and ends exactly at the last line break, so the result is Complete.
    size_t at = headerEnd + 1;
    for (int i = 0; i < *count; ++i) {
        const size_t end = received.find('\n', at);
        if (end == std::string_view::npos) {
            if (ended)
                return malformed("the request ended before its last argument");
            // The arguments parsed so far are dropped, so an Incomplete result never carries a
            // partial list. The next call parses them all again from the start.
            result.arguments.clear();
            return result;
        }
        const std::optional<std::string> argument = unescape(received.substr(at, end - at));
        if (!argument)
            return malformed("an argument of the request is wrongly escaped");
        result.arguments.push_back(*argument);
        at = end + 1;
    }
    if (at != received.size())
        return malformed("the request goes on after its last argument");
    result.state = ParsedRequest::State::Complete;
    return result;
}

std::optional<WindowReply> parseReply(std::string_view line)
{
    const std::string prefix = std::string(kReplyWord) + ' ';
    if (line.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view fields = line.substr(prefix.size());
    const size_t space = fields.find(' ');
    const std::optional<int> code = number(fields.substr(0, space));
    if (!code || *code < 0 || *code > 255)
        return std::nullopt;
    std::optional<std::string> text =
        space == std::string_view::npos ? std::string() : unescape(fields.substr(space + 1));
    if (!text)
        return std::nullopt;
    return WindowReply{*code, std::move(*text)};
}

}  // namespace cvk::channel
