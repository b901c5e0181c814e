#include "import/ImportadorTXT.h"

#include "engine/KoraCTe.h"
#include "import/GruposTXT.h"
#include "platform/Arquivos.h"

namespace travio {

bool ImportarTXT(TKoraCTe& motor, const std::string& caminho) {
    motor.Documentos.Clear();
    TCTe& documento = motor.Documentos.Adicionar().Manifesto;
    documento.TZD = motor.Configuracoes.Geral.TZD;
    // The file's bytes are Windows-1252 like the program's own text, so they are used as read.
    const std::string texto = LerArquivo(caminho);
    ImportarTextoTXT(documento, texto);
    return true;
}

void ImportarTextoTXT(TCTe& documento, std::string_view texto) {
    while (!texto.empty()) {
        const std::size_t quebra = texto.find('\n');
        std::string_view linha = texto.substr(0, quebra);
        texto.remove_prefix(quebra == std::string_view::npos ? texto.size() : quebra + 1);
        if (!linha.empty() && linha.back() == '\r') {
            linha.remove_suffix(1);
        }
        ImportarLinhaTXT(documento, linha);
    }
}

}  // namespace travio
