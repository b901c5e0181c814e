#include "import/LinhasTXT.h"

#include <optional>
#include <string_view>

#include "import/ImportadorTXT.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/LeituraLimitada.h"
#include "platform/TextoUtf8.h"

namespace travio {
namespace {

constexpr std::string_view kMarcaUtf8 = "\xEF\xBB\xBF";

}  // namespace

std::vector<std::string> LinhasDoArquivoTXT(const std::string& caminho) {
    const std::optional<std::string> lido = LerArquivoLimitado(caminho, kTamanhoMaximoTXT);
    if (!lido) {
        throw Erro("O arquivo TXT " + caminho + " é maior que o limite de " +
                   std::to_string(kTamanhoMaximoTXT) + " bytes");
    }
    std::string_view texto = *lido;
    if (texto.starts_with(kMarcaUtf8)) {
        texto.remove_prefix(kMarcaUtf8.size());
    }
    const bool utf8 = Utf8Valido(texto);
    std::vector<std::string> linhas;
    while (!texto.empty()) {
        const std::size_t quebra = texto.find('\n');
        std::string_view linha = texto.substr(0, quebra);
        texto.remove_prefix(quebra == std::string_view::npos ? texto.size() : quebra + 1);
        if (!linha.empty() && linha.back() == '\r') {
            linha.remove_suffix(1);
        }
        linhas.push_back(utf8 ? std::string(linha) : AnsiParaUtf8(linha));
    }
    return linhas;
}

}  // namespace travio
