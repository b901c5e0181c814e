#include "import/TxtInclusaoDFe.h"

#include <optional>

#include "document/TextoUtil.h"
#include "document/Validacoes.h"
#include "import/LeitorTXT.h"
#include "import/LinhasTXT.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

std::string ErroDaLinha(std::size_t numero, const std::string& texto) {
    return "Erro ao importar linha " + std::to_string(numero) + " do arquivo de inclusao: " + texto;
}

int Municipio(const TCampos& campos, std::size_t numero, const char* nome) {
    const std::string texto = LerCampoTexto(campos, nome, 1, true);
    const auto codigo =
        TextoNumerico(texto) && texto.size() == 7 ? TextoParaInteiro(texto) : std::optional<int>();
    if (!codigo || !MunicipioValido(*codigo)) {
        throw Erro(ErroDaLinha(numero, std::string(nome) + " invalido: '" + texto + "'"));
    }
    return *codigo;
}

// Only NF-e keys: the event has no place for another document.
std::string ChaveNFe(const TCampos& campos, std::size_t numero) {
    const std::string chave = LerCampoTexto(campos, "chNFe", 1, true);
    if (!ChaveValida("NFe" + chave) || chave.substr(20, 2) != "55") {
        throw Erro(ErroDaLinha(numero, "chave de NF-e invalida: '" + chave + "'"));
    }
    return chave;
}

void ImportarLinha(const TCampos& campos, std::size_t numero, U_Evento::TInclusaoDFe& inclusao,
                   bool& temCarga, std::optional<U_Evento::TInfDocInclusao>& descarga) {
    const std::string tag = Maiusculas(Aparar(campos[0]));
    if (tag == "CARREGA") {
        if (temCarga) {
            throw Erro(ErroDaLinha(numero, "a linha CARREGA aparece mais de uma vez"));
        }
        inclusao.cMunCarrega = Municipio(campos, numero, "cMunCarrega");
        inclusao.xMunCarrega = LerCampoTexto(campos, "xMunCarrega", 2, true);
        temCarga = true;
    } else if (tag == "INFDOC.INFMUNDESCARGA") {
        descarga = U_Evento::TInfDocInclusao{Municipio(campos, numero, "cMunDescarga"),
                                             LerCampoTexto(campos, "xMunDescarga", 2, true), ""};
    } else if (tag == "INFDOC.INFMUNDESCARGA.INFNFE") {
        if (!descarga) {
            throw Erro(ErroDaLinha(
                numero, "NF-e sem a linha INFDOC.INFMUNDESCARGA do seu municipio antes dela"));
        }
        U_Evento::TInfDocInclusao doc = *descarga;
        doc.chNFe = ChaveNFe(campos, numero);
        inclusao.infDoc.push_back(doc);
    } else if (!tag.empty()) {
        throw Erro(ErroDaLinha(numero, "registro desconhecido: '" + campos[0] + "'"));
    }
}

}  // namespace

void ImportarInclusaoDFe(const std::string& caminho, U_Evento::TInclusaoDFe& inclusao) {
    bool temCarga = false;
    std::optional<U_Evento::TInfDocInclusao> descarga;
    std::size_t numero = 0;
    for (const std::string& linha : LinhasDoArquivoTXT(caminho)) {
        ImportarLinha(SepararCampos(linha, '|'), ++numero, inclusao, temCarga, descarga);
    }
    if (!temCarga) {
        throw Erro("O arquivo de inclusao " + caminho + " nao tem a linha CARREGA");
    }
    if (inclusao.infDoc.empty()) {
        throw Erro("O arquivo de inclusao " + caminho +
                   " nao tem nenhuma linha INFDOC.INFMUNDESCARGA.INFNFE");
    }
}

}  // namespace travio
