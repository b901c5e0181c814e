#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace travio {

// Windows-1252 is the program's own text; UTF-8 is what the terminal and the web services speak.
// The escapes of Utf8ParaAnsiSemPerda become their original bytes again.
std::string AnsiParaUtf8(std::string_view ansi);

// Given the rest of a UTF-8 text that starts with a sequence Windows-1252 cannot hold (or that
// is no UTF-8), appends what stands for it and returns how many bytes it took; 0 ends the
// conversion there.
using TratarSemLugar = std::function<std::size_t(std::string_view resto, std::string& saida)>;

// UTF-8 to Windows-1252, each sequence Windows-1252 cannot hold handed to `semLugar`.
std::string Utf8ParaAnsiCom(std::string_view utf8, const TratarSemLugar& semLugar);

// Characters that Windows-1252 cannot hold become "?".
std::string Utf8ParaAnsi(std::string_view utf8);

// Like Utf8ParaAnsi, but what Windows-1252 cannot hold (other scripts, bytes that are not
// UTF-8) is kept as escapes that AnsiParaUtf8 turns back into the same bytes, so a file name
// given on the command line reaches the file system unchanged.
std::string Utf8ParaAnsiSemPerda(std::string_view utf8);

// Source files are UTF-8: a literal with accents goes through here to become program text.
inline std::string Ansi(std::string_view utf8) {
    return Utf8ParaAnsi(utf8);
}

}  // namespace travio
