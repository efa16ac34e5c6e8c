#pragma once
// Every text the program shows has a number and a built-in English default;
// a language file can replace it line by line.

#include <string>
#include <string_view>

namespace cvk {

// The text of `id` in the active language: the translation when the
// language file gave one, else the built-in default ("" for an id without
// one).
std::string text(int id);
// The same with an explicit default, for the ids that stand for two texts.
std::string text(int id, std::string_view fallback);
// text(id) with %1 and %2 replaced by the arguments; a translation may put
// them in any order. An argument's own "%2" stays as it is.
std::string text(int id, std::string_view arg1, std::string_view arg2);
inline std::string textWith(int id, std::string_view arg1) { return text(id, arg1, std::string_view()); }

}  // namespace cvk
