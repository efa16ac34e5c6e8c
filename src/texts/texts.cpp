/*
 * Resolves a text id through the active table when one is set, else through the built-in defaults,
 * and fills the %1 and %2 markers of a pattern in one left-to-right pass.
 */
#include "texts/texts.h"

#include "texts/text_table.h"

namespace cvk {

std::string text(int id)
{
    if (const CTextTable* table = activeTexts())
        return table->lookup(id);
    const char* d = defaultText(id);
    return d ? d : "";
}

std::string text(int id, std::string_view fallback)
{
    if (const CTextTable* table = activeTexts())
        return table->lookup(id, fallback);
    return std::string(fallback);
}

std::string text(int id, std::string_view arg1, std::string_view arg2)
{
    const std::string pattern = text(id);
    std::string out;
    out.reserve(pattern.size() + arg1.size() + arg2.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Only the pattern is scanned, so an argument's own "%2" is never replaced; a trailing "%"
        // or "%3" is copied as is. Example: "%2 of %1" with "a", "b" gives "b of a".
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? arg1 : arg2;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace cvk
