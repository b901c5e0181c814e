#pragma once

#include <string_view>

namespace travio {

// Writes one line of program text (Windows-1252) to standard output in the terminal's charset.
void EscreverConsole(std::string_view linha);

}  // namespace travio
