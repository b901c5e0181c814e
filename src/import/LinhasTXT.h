#pragma once

#include <string>
#include <vector>

namespace travio {

// The lines of a small TXT of an event, UTF-8 whatever its encoding (Windows-1252 when it is not
// valid UTF-8), without a byte order mark or line ends. Raises Erro when the file is larger than
// the TXT limit and ErroArquivo when it cannot be read.
std::vector<std::string> LinhasDoArquivoTXT(const std::string& caminho);

}  // namespace travio
