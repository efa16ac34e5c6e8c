/*
 * Converts profile lists to and from a line-based text format, and moves them between that text
 * and the settings store. The writer emits a header with the format version and the list kind.
 * Then, for each profile, it writes a name line, 16-byte hex rows for the configuration, optional
 * stroke rows, and the signature text as either one escaped line or raw UTF-16 unit rows, closed
 * by end. The reader is a single pass over the lines that rejects the whole file at the first
 * fault and reports its line through ProfileFileProblem. Import checks every name before saving
 * replacements and additions in one settings transaction.
 */
#include "profiles/profile_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "platform/settings_store.h"
#include "texts/utf.h"

namespace cvk {

namespace {

constexpr int kBytesPerLine = 16;
// Integer division turns each array size into its count of 16-entry rows; the writer emits exactly
// that many rows and the reader demands exactly that many.
constexpr int kConfigLines = kProfileConfigSize / kBytesPerLine;
constexpr int kStrokeLines = kProfileSignatureSize / kBytesPerLine;
constexpr int kTextUnitLines = kProfileSignatureTextUnits / kBytesPerLine;
// Checked each time a profile line opens, so the 10000th profile is accepted and the next one is
// refused.
constexpr std::size_t kMaxProfilesInFile = 10000;

// Reads exactly 16 bytes starting at bytes; callers pass the array start plus l * 16 for row l,
// giving lines such as "config 0A FF ...".
std::string hexLine(const char* keyword, const uint8_t* bytes)
{
    std::string line = keyword;
    for (int i = 0; i < kBytesPerLine; ++i)
        line += fmt::format(" {:02X}", bytes[i]);
    return line + "\n";
}

// Turns newline, carriage return and tab into two-character escapes and doubles each backslash,
// the exact inverse of Reader::unescape, so the result never holds a line break.
std::string escapeText(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// The text as one line when that line gives back exactly the stored units:
// zeros after the text, and no lone surrogate or other control character.
std::optional<std::string> signatureLine(const std::array<char16_t, kProfileSignatureTextUnits>& units)
{
    // Every unit after the first zero must be zero, since one line cannot restore them; "ab", then
    // 0, then "c" falls back to text-units rows.
    const auto end = std::find(units.begin(), units.end(), u'\0');
    if (std::any_of(end, units.end(), [](char16_t u) { return u != 0; }))
        return std::nullopt;
    const std::u16string_view text(units.data(), static_cast<std::size_t>(end - units.begin()));
    const std::string utf8 = utf8FromUtf16(text);
    // Any text that changes on the round trip to UTF-8 and back cannot be written as a text line.
    if (utf16FromUtf8(utf8) != text)
        return std::nullopt;
    // Newline, carriage return and tab pass here because escapeText gives them escapes; other
    // bytes below 0x20 have no escape.
    for (unsigned char c : utf8)
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t')
            return std::nullopt;
    return escapeText(utf8);
}

// Valid means the round trip through UTF-16 reproduces the input exactly and no zero byte appears,
// since a zero unit marks the end of a stored signature text.
bool validUtf8(std::string_view text)
{
    const std::u16string units = utf16FromUtf8(text);
    return utf8FromUtf16(units) == text && text.find('\0') == std::string_view::npos;
}

// Parses the value part of a line into fixed arrays and writes each fault into the optional
// problem; fail always returns false, so callers can return its result directly.
class Reader {
public:
    explicit Reader(ProfileFileProblem* problem) : problem_(problem) {}

    bool fail(int line, std::string fault)
    {
        if (problem_) {
            problem_->line = line;
            problem_->fault = std::move(fault);
        }
        return false;
    }

    // Exactly 16 hex numbers of `digits` digits each after the keyword:
    // bytes (2 digits) or UTF-16 units (4).
    template <class T>
    bool hexRow(int lineNo, std::string_view rest, std::size_t digits, const char* what, T* out)
    {
        // Tokens are runs of characters other than space or tab, so several blanks between numbers
        // are allowed.
        int n = 0;
        std::size_t i = 0;
        while (i < rest.size()) {
            if (rest[i] == ' ' || rest[i] == '\t') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t')
                ++j;
            const std::string_view token = rest.substr(i, j - i);
            if (token.size() != digits || !std::all_of(token.begin(), token.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                }))
                return fail(lineNo, fmt::format("'{}' is not a {} in hex ({} digits)", token, what, digits));
            // The count is checked after the token's form, so a malformed 17th token is reported
            // as malformed and a well-formed one as one too many.
            if (n == kBytesPerLine)
                return fail(lineNo, fmt::format("a line holds {} {}s, this one more", kBytesPerLine, what));
            // The token is exactly 2 or 4 hex digits, so the value fits T: "FF" gives 255 for a
            // byte and "FFFF" gives 65535 for a unit.
            out[n++] = static_cast<T>(std::stoul(std::string(token), nullptr, 16));
            i = j;
        }
        if (n != kBytesPerLine)
            return fail(lineNo, fmt::format("a line holds {} {}s, this one {}", kBytesPerLine, what, n));
        return true;
    }

    // Undoes escapeText. Any backslash not followed by n, r, t or another backslash fails the
    // line, and so does a lone backslash at the end.
    bool unescape(int lineNo, std::string_view rest, std::u16string& out)
    {
        std::string utf8;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '\\') {
                utf8 += rest[i];
                continue;
            }
            if (++i == rest.size())
                return fail(lineNo, "the text ends with a lone '\\'");
            switch (rest[i]) {
            case 'n': utf8 += '\n'; break;
            case 'r': utf8 += '\r'; break;
            case 't': utf8 += '\t'; break;
            case '\\': utf8 += '\\'; break;
            default: return fail(lineNo, fmt::format("'\\{}' is no escape (\\n, \\r, \\t or \\\\)", rest[i]));
            }
        }
        if (!validUtf8(utf8))
            return fail(lineNo, "the text is not valid UTF-8");
        out = utf16FromUtf8(utf8);
        // One unit stays free for the terminating zero: with room for N units, a text of at most N
        // - 1 units is accepted.
        if (out.size() >= kProfileSignatureTextUnits)
            return fail(lineNo, fmt::format("the text is longer than {} UTF-16 units",
                                            kProfileSignatureTextUnits - 1));
        return true;
    }

private:
    ProfileFileProblem* problem_;
};

// Records a fault through a temporary Reader and yields nullopt, so each refusal in
// readProfileFile takes one return statement.
std::nullopt_t refuse(ProfileFileProblem* problem, int line, std::string fault)
{
    Reader(problem).fail(line, std::move(fault));
    return std::nullopt;
}

}  // namespace

std::string ProfileFileProblem::message() const
{
    return line > 0 ? fmt::format("line {}: {}", line, fault) : fault;
}

std::string writeProfileFile(const ProfileFile& file)
{
    std::string out =
        "# CV Keys profiles: the profiles' names, their 128 configuration bytes, the\n"
        "# signature's key strokes and text. Bytes in hex, 16 a line.\n";
    // The list kind is written as F or classic, the only two values the reader accepts.
    out += fmt::format("cvkeys-profiles {}\nlist {}\n", kProfileFileVersion, file.listF ? "F" : "classic");
    for (const CProfileClass& p : file.profiles) {
        out += "\nprofile " + p.name + "\n";
        for (int l = 0; l < kConfigLines; ++l)
            out += hexLine("config", p.configuration.data() + l * kBytesPerLine);
        // Strokes rows are written only when some stroke byte is nonzero; the reader accepts a
        // profile with no strokes rows.
        if (std::any_of(p.signature.begin(), p.signature.end(), [](uint8_t b) { return b != 0; }))
            for (int l = 0; l < kStrokeLines; ++l)
                out += hexLine("strokes", p.signature.data() + l * kBytesPerLine);
        // An empty text writes no line at all; a text that signatureLine rejects is written as the
        // full set of unit rows, zeros included.
        if (const std::optional<std::string> text = signatureLine(p.signatureText)) {
            if (!text->empty())
                out += "text " + *text + "\n";
        } else {
            for (int l = 0; l < kTextUnitLines; ++l) {
                out += "text-units";
                for (int i = 0; i < kBytesPerLine; ++i)
                    out += fmt::format(" {:04X}",
                                       static_cast<unsigned>(
                                           p.signatureText[static_cast<std::size_t>(l * kBytesPerLine + i)]));
                out += "\n";
            }
        }
        out += "end\n";
    }
    return out;
}

std::optional<ProfileFile> readProfileFile(std::string_view text, ProfileFileProblem* problem)
{
    Reader r(problem);
    // The size is checked before any parsing, so a huge input is refused without being scanned.
    if (text.size() > kMaxProfileFileBytes)
        return refuse(problem, 0,
                      fmt::format("the file is larger than {} MiB, too large for a profile file",
                                  kMaxProfileFileBytes / (1024 * 1024)));
    // This whole-file check also refuses any zero byte, so no later line can hold one.
    if (!validUtf8(text))
        return refuse(problem, 0, "the file is not UTF-8 text");
    ProfileFile file;
    bool haveVersion = false;
    bool haveList = false;
    std::optional<CProfileClass> open;
    int openLine = 0;
    int configLines = 0, strokeLines = 0, unitLines = 0;
    bool haveText = false;
    std::set<std::string> names;

    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // After the last line, pos can exceed text.size(), which ends the loop.
        pos = end + 1;
        ++lineNo;
        // A trailing carriage return is dropped, so files with CRLF line ends read the same as LF
        // ones.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
        // A blank line holds only spaces or tabs, so front() is never called on an empty line; a
        // comment needs # in the first column.
        if (blank || line.front() == '#')
            continue;
        // Only a space ends the keyword; rest is everything after that first space.
        const std::size_t space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view() : line.substr(space + 1);

        // The first content line must be the header and the second the list line; blank and
        // comment lines may come before either.
        if (!haveVersion) {
            if (word != "cvkeys-profiles")
                return refuse(problem, lineNo,
                              "this is not a CV Keys profile file (it must start with 'cvkeys-profiles 1')");
            if (rest != std::to_string(kProfileFileVersion))
                return refuse(problem, lineNo,
                              fmt::format("version {} of the profile file format is not one this program "
                                          "reads (it reads version {})",
                                          rest, kProfileFileVersion));
            haveVersion = true;
            continue;
        }
        if (!haveList) {
            if (word != "list" || (rest != "F" && rest != "classic"))
                return refuse(problem, lineNo, "the second line must be 'list F' or 'list classic'");
            file.listF = rest == "F";
            haveList = true;
            continue;
        }
        if (word == "profile") {
            if (open)
                return refuse(
                    problem, lineNo,
                    fmt::format("profile '{}' (line {}) has no 'end' before this one", open->name, openLine));
            if (rest.empty())
                return refuse(problem, lineNo, "the profile has no name");
            if (rest.size() > kMaxProfileNameBytes)
                return refuse(problem, lineNo,
                              fmt::format("the name is longer than {} bytes", kMaxProfileNameBytes));
            if (std::any_of(rest.begin(), rest.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
                return refuse(problem, lineNo, "the name holds a control character");
            // Names must be unique within one file; the first repeat fails the whole read.
            if (!names.insert(std::string(rest)).second)
                return refuse(problem, lineNo, fmt::format("the file has profile '{}' twice", rest));
            if (file.profiles.size() == kMaxProfilesInFile)
                return refuse(problem, lineNo,
                              fmt::format("the file holds more than {} profiles", kMaxProfilesInFile));
            open.emplace();
            open->name = std::string(rest);
            openLine = lineNo;
            // The counters belong to the open profile and restart for each one.
            configLines = strokeLines = unitLines = 0;
            haveText = false;
            continue;
        }
        if (!open)
            return refuse(problem, lineNo,
                          fmt::format("'{}' stands outside a profile (profile NAME ... end)", word));
        if (word == "config") {
            if (configLines == kConfigLines)
                return refuse(problem, lineNo,
                              fmt::format("a profile has {} config lines, this is one more", kConfigLines));
            // Rows fill the array in order: row k goes to entries 16k through 16k + 15.
            if (!r.hexRow(lineNo, rest, 2, "byte", open->configuration.data() + configLines * kBytesPerLine))
                return std::nullopt;
            ++configLines;
        } else if (word == "strokes") {
            if (strokeLines == kStrokeLines)
                return refuse(problem, lineNo,
                              fmt::format("a profile has {} strokes lines, this is one more", kStrokeLines));
            if (!r.hexRow(lineNo, rest, 2, "byte", open->signature.data() + strokeLines * kBytesPerLine))
                return std::nullopt;
            ++strokeLines;
        } else if (word == "text") {
            // A single text line excludes any text-units rows, and text-units rows exclude a text
            // line.
            if (haveText || unitLines > 0)
                return refuse(problem, lineNo, "the profile has its text already");
            std::u16string units;
            if (!r.unescape(lineNo, rest, units))
                return std::nullopt;
            // The copy fits because unescape refused texts of N or more units.
            std::copy(units.begin(), units.end(), open->signatureText.begin());
            haveText = true;
        } else if (word == "text-units") {
            if (haveText || unitLines == kTextUnitLines)
                return refuse(problem, lineNo, "the profile has its text already");
            if (!r.hexRow(lineNo, rest, 4, "unit", open->signatureText.data() + unitLines * kBytesPerLine))
                return std::nullopt;
            ++unitLines;
        } else if (word == "end" && rest.empty()) {
            if (configLines != kConfigLines)
                return refuse(problem, lineNo,
                              fmt::format("profile '{}' has {} config lines instead of {}", open->name,
                                          configLines, kConfigLines));
            // Strokes rows and text-units rows are all or nothing: either none or the full count.
            if (strokeLines != 0 && strokeLines != kStrokeLines)
                return refuse(problem, lineNo,
                              fmt::format("profile '{}' has {} strokes lines instead of {}", open->name,
                                          strokeLines, kStrokeLines));
            if (unitLines != 0 && unitLines != kTextUnitLines)
                return refuse(problem, lineNo,
                              fmt::format("profile '{}' has {} text-units lines instead of {}", open->name,
                                          unitLines, kTextUnitLines));
            // A profile reaches the file only after its end line passes every count check.
            file.profiles.push_back(std::move(*open));
            open.reset();
        } else {
            return refuse(problem, lineNo,
                          fmt::format("'{}' is not a line a profile holds (config, strokes, text, "
                                      "text-units, end)",
                                      word));
        }
    }
    if (!haveVersion)
        return refuse(problem, 0, "the file is empty (a profile file starts with 'cvkeys-profiles 1')");
    if (!haveList)
        return refuse(problem, 0, "the file ends before its 'list' line");
    // A last profile without end rejects the whole file, which catches a file that was cut short.
    if (open)
        return refuse(problem, 0,
                      fmt::format("the file ends inside profile '{}' (line {}): it may be cut short",
                                  open->name, openLine));
    return file;
}

ProfileTransfer exportProfiles(ISettingsStore& store, bool listF, const std::vector<std::string>& names)
{
    ProfileTransfer result;
    CProfileList list = loadStoredProfiles(store, listF);
    ProfileFile file;
    file.listF = listF;
    // With no names given, the whole list is exported in stored order; otherwise profiles follow
    // the order of the request.
    if (names.empty()) {
        file.profiles.assign(list.begin(), list.end());
    } else {
        for (const std::string& name : names) {
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const CProfileClass& p) { return p.name == name; });
            // One unknown name fails the whole export, and no text is produced.
            if (it == list.end()) {
                result.problem = TransferProblem::BadInput;
                result.message =
                    fmt::format("the {} list has no profile '{}'", listF ? "F" : "classic", name);
                return result;
            }
            file.profiles.push_back(*it);
        }
    }
    for (const CProfileClass& p : file.profiles)
        result.names.push_back(p.name);
    result.text = writeProfileFile(file);
    result.ok = true;
    result.message = fmt::format("{} profile{} of the {} list", file.profiles.size(),
                                 file.profiles.size() == 1 ? "" : "s", listF ? "F" : "classic");
    return result;
}

ProfileTransfer importProfiles(ISettingsStore& store, std::string_view text, bool replace)
{
    ProfileTransfer result;
    ProfileFileProblem problem;
    std::optional<ProfileFile> file = readProfileFile(text, &problem);
    if (!file) {
        result.problem = TransferProblem::BadInput;
        result.message = problem.message();
        return result;
    }
    // One transaction from reading the list to storing it: another program
    // importing at the same time waits, then adds to this one's result.
    SettingsTransaction transaction(store);
    // On failure, commit supplies the error text for the message.
    if (!transaction.open()) {
        result.problem = TransferProblem::NotStored;
        result.message = "the settings could not be saved: " + transaction.commit();
        return result;
    }
    CProfileList list = loadStoredProfiles(store, file->listF);
    // Every name is checked before the list changes.
    for (const CProfileClass& p : file->profiles) {
        const bool exists =
            std::any_of(list.begin(), list.end(), [&](const CProfileClass& q) { return q.name == p.name; });
        if (exists && !replace) {
            result.problem = TransferProblem::NameClash;
            result.message = fmt::format("the {} list has a profile '{}' already (--replace replaces it)",
                                         file->listF ? "F" : "classic", p.name);
            return result;
        }
    }
    // A replacement keeps the stored profile's position and name and overwrites only its three
    // data arrays; new profiles are appended in file order.
    for (CProfileClass& p : file->profiles) {
        result.names.push_back(p.name);
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const CProfileClass& q) { return q.name == p.name; });
        if (it != list.end()) {
            it->configuration = p.configuration;
            it->signature = p.signature;
            it->signatureText = p.signatureText;
            ++result.replaced;
        } else {
            list.push_back(std::move(p));
            ++result.added;
        }
    }
    std::string error = saveStoredProfiles(store, list, file->listF);
    if (error.empty())
        error = transaction.commit();
    if (!error.empty()) {
        result.problem = TransferProblem::NotStored;
        result.message = "the settings could not be saved: " + error;
        // Counts and names are cleared, so a failed save reports nothing as stored.
        result.added = result.replaced = 0;
        result.names.clear();
        return result;
    }
    result.ok = true;
    result.message = fmt::format("{} added, {} replaced in the {} list", result.added, result.replaced,
                                 file->listF ? "F" : "classic");
    return result;
}

}  // namespace cvk
