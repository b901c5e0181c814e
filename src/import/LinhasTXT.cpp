#include "import/LinhasTXT.h"

#include <optional>

#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/LeituraLimitada.h"
#include "platform/TextoUtf8.h"

namespace travio {
namespace {

constexpr std::string_view kMarcaUtf8 = "\xEF\xBB\xBF";

bool SomenteASCII(std::string_view texto) {
    for (const char c : texto) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The layout is Windows-1252, but editors and systems of today often write UTF-8. A text that is
// valid UTF-8 and holds multi-byte sequences is taken for UTF-8: Windows-1252 text with accents
// is almost never valid UTF-8 as well.
bool TextoEmUtf8(std::string_view texto) {
    return !SomenteASCII(texto) && Utf8Valido(texto);
}

std::string CodigoUnicode(char32_t codigo) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string digitos;
    for (; codigo != 0 || digitos.size() < 4; codigo >>= 4) {
        digitos.insert(digitos.begin(), kHex[codigo & 0xF]);
    }
    return "U+" + digitos;
}

// A character with no place in Windows-1252 fails the line: the layout is Windows-1252.
void ExigirWindows1252(std::string_view linha, std::size_t numero) {
    const TConversaoAnsi conversao = Utf8ParaAnsiEstrito(linha);
    if (conversao.semLugar) {
        throw Erro("Erro ao importar linha " + std::to_string(numero) +
                   ": caractere fora do Windows-1252 (" + CodigoUnicode(*conversao.semLugar) + ")");
    }
}

// Refused before its fields are split, copied and written out, which a line of many megabytes
// would make slow and costly.
void ExigirLinhaCurta(std::string_view linha, std::size_t numero) {
    if (linha.size() > kTamanhoMaximoLinhaTXT) {
        throw Erro("Erro ao importar linha " + std::to_string(numero) + ": a linha tem mais de " +
                   std::to_string(kTamanhoMaximoLinhaTXT) + " caracteres");
    }
}

}  // namespace

std::string LerArquivoTXT(const std::string& caminho) {
    std::optional<std::string> texto = LerArquivoLimitado(caminho, kTamanhoMaximoTXT);
    if (!texto) {
        throw Erro("O arquivo TXT " + caminho + " é maior que o limite de " +
                   std::to_string(kTamanhoMaximoTXT) + " bytes");
    }
    // Windows-1252 and UTF-8 text never holds a zero byte; UTF-16 and UTF-32 always do, and their
    // lines would all be skipped as unknown, leaving an empty document to fail far later.
    if (texto->find('\0') != std::string::npos) {
        throw Erro("O arquivo TXT " + caminho +
                   " usa uma codificação não suportada (use UTF-8 ou Windows-1252)");
    }
    return std::move(*texto);
}

void PercorrerLinhasTXT(
    std::string_view texto,
    const std::function<void(std::size_t numero, const std::string& linha)>& aplicar) {
    // A byte-order mark would otherwise hide the first line's tag.
    if (texto.starts_with(kMarcaUtf8)) {
        texto.remove_prefix(kMarcaUtf8.size());
    }
    const bool utf8 = TextoEmUtf8(texto);
    for (std::size_t numero = 1; !texto.empty(); ++numero) {
        const std::size_t quebra = texto.find('\n');
        std::string_view linha = texto.substr(0, quebra);
        texto.remove_prefix(quebra == std::string_view::npos ? texto.size() : quebra + 1);
        if (!linha.empty() && linha.back() == '\r') {
            linha.remove_suffix(1);
        }
        ExigirLinhaCurta(linha, numero);
        if (utf8) {
            ExigirWindows1252(linha, numero);
        }
        aplicar(numero, utf8 ? std::string(linha) : AnsiParaUtf8(linha));
    }
}

std::vector<std::string> LinhasDoArquivoTXT(const std::string& caminho) {
    std::vector<std::string> linhas;
    PercorrerLinhasTXT(LerArquivoTXT(caminho),
                       [&](std::size_t, const std::string& linha) { linhas.push_back(linha); });
    return linhas;
}

}  // namespace travio
