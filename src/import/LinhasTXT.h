#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace travio {

// Far above any manifest the layout can describe, as for the XML input; keeps a wrong or hostile
// file from exhausting memory.
constexpr std::size_t kTamanhoMaximoTXT = 32u * 1024u * 1024u;
// The longest field of the layout holds a few thousand characters; a longer line is no manifest.
constexpr std::size_t kTamanhoMaximoLinhaTXT = 64u * 1024u;

// The text of a TXT file. A file larger than kTamanhoMaximoTXT raises Erro without being read, and
// so does a file holding a zero byte (UTF-16 or UTF-32 text, or no text at all); a file that
// cannot be read raises ErroArquivo.
std::string LerArquivoTXT(const std::string& caminho);

// Gives each line of a TXT text, numbered from 1, in UTF-8, to `aplicar`, in order: lines end in
// CR LF or LF, the last one needs no line break, and a leading byte-order mark is dropped. A line
// longer than kTamanhoMaximoLinhaTXT fails with "Erro ao importar linha N: a linha tem mais de
// 65536 caracteres" before it is given. The text is Windows-1252, unless it is valid UTF-8
// holding multi-byte sequences: it is then read as UTF-8, and a line with a character that
// Windows-1252 cannot hold fails with "Erro ao importar linha N: caractere fora do Windows-1252
// (U+....)".
void PercorrerLinhasTXT(
    std::string_view texto,
    const std::function<void(std::size_t numero, const std::string& linha)>& aplicar);

// The lines of a TXT file, read and checked as above.
std::vector<std::string> LinhasDoArquivoTXT(const std::string& caminho);

}  // namespace travio
