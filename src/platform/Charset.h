#pragma once

#include <string>
#include <string_view>

namespace travio {

// Windows-1252 is the program's own text; UTF-8 is what the terminal and the web services speak.
std::string AnsiParaUtf8(std::string_view ansi);

// Characters that Windows-1252 cannot hold become "?".
std::string Utf8ParaAnsi(std::string_view utf8);

// Source files are UTF-8: a literal with accents goes through here to become program text.
inline std::string Ansi(std::string_view utf8) {
    return Utf8ParaAnsi(utf8);
}

}  // namespace travio
