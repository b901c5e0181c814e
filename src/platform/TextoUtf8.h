#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace travio {

// True when the text is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing past U+10FFFF. Plain ASCII is well-formed UTF-8.
bool Utf8Valido(std::string_view texto);

struct TConversaoAnsi {
    std::string texto;                 // Windows-1252, up to the first character it cannot hold
    std::optional<char32_t> semLugar;  // that character, when there is one
};

// The Windows-1252 text of a well-formed UTF-8 text. Unlike Utf8ParaAnsi, a character that
// Windows-1252 cannot hold is not replaced: the conversion stops there and names it.
TConversaoAnsi Utf8ParaAnsiEstrito(std::string_view utf8);

}  // namespace travio
