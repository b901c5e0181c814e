#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace travio {

// The whole content of a regular file that holds at most `limite` bytes; empty when it holds
// more, found without reading past the limit. Throws std::runtime_error (program text, with the
// system's reason) when the file cannot be opened or read, or is not a regular file (a pipe or a
// device could block or never end).
std::optional<std::string> LerArquivoLimitado(const std::string& caminho, std::size_t limite);

}  // namespace travio
