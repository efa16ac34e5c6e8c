#pragma once
// The INI text of the settings file, in the dialect QSettings reads and
// writes: "[Section]" lines (the application key's own values in
// "[General]"), "key=value" lines, keys escaped with %XX and %UXXXX, values
// with C-like escapes and double quotes, byte blocks as "@ByteArray(...)".
// Earlier versions of the program wrote the file through QSettings, so files
// written by either one read the same in both.
//
// Reading is one pass over the text and never fails: a line that cannot be
// parsed is skipped and the document is marked unsound, so that the caller
// keeps a copy of the original before rewriting it. Values of kinds the
// program does not use ("@Variant(...)" and the like) are kept as written and
// written back unchanged.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cvk {

struct IniValue {
    enum class Kind { Text, Bytes, Foreign };
    Kind kind = Kind::Text;
    // Text: UTF-8. Bytes: the block. Foreign: the value's text as written.
    std::string data;

    bool operator==(const IniValue&) const = default;
};

class IniDocument {
public:
    // Keys below a section ("a/b" in QSettings' terms) keep the part after
    // the section's name, slashes and all.
    using Section = std::map<std::string, IniValue>;

    // "" is the application key itself.
    const IniValue* find(const std::string& section, const std::string& key) const;
    void set(const std::string& section, const std::string& key, IniValue value);
    bool erase(const std::string& section, const std::string& key);
    const std::map<std::string, Section>& sections() const { return sections_; }
    bool empty() const { return sections_.empty(); }

    bool operator==(const IniDocument&) const = default;

private:
    std::map<std::string, Section> sections_;
};

struct IniParse {
    IniDocument document;
    // Every line was understood.
    bool sound = true;
};

IniParse parseIni(std::string_view text);
std::string writeIni(const IniDocument& document);

}  // namespace cvk
