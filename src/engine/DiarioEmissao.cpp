#include "engine/DiarioEmissao.h"

#include "document/ChaveAcesso.h"
#include "document/TextoUtil.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"

namespace travio {
namespace {

const std::string kExtensao = ".xml";
const std::string kExtensaoRecusa = ".recusa";

}  // namespace

NumeroMDFe NumeroMDFe::DaChave(const std::string& chave, int tpAmb) {
    if (!TemFormatoDeChave(chave)) {
        throw Erro("Chave de acesso invalida para o diario de emissao: '" + chave + "'");
    }
    return NumeroMDFe{tpAmb, chave.substr(6, 28)};
}

bool NumeroMDFe::DaChave(const std::string& chave) const {
    return TemFormatoDeChave(chave) && chave.substr(6, 28) == emitenteModeloSerieNumero;
}

std::string NumeroMDFe::Descricao() const {
    const auto serie = TextoParaInteiro(emitenteModeloSerieNumero.substr(16, 3)).value_or(0);
    const auto numero = TextoParaInteiro(emitenteModeloSerieNumero.substr(19, 9)).value_or(0);
    return "serie " + std::to_string(serie) + " numero " + std::to_string(numero);
}

TDiarioEmissao::TDiarioEmissao(std::string pasta) : pasta_(std::move(pasta)) {}

void TDiarioEmissao::CriarPasta() const {
    if (std::string motivo; !CriarPastas(pasta_, motivo)) {
        throw Erro("Unable to create directory " + pasta_ + ": " + motivo);
    }
}

TravaArquivo TDiarioEmissao::Travar(const NumeroMDFe& numero,
                                    std::chrono::milliseconds espera) const {
    CriarPasta();
    auto trava = TravaArquivo::Adquirir(
        JuntarCaminho(pasta_, std::to_string(numero.tpAmb) + "-" +
                                  numero.emitenteModeloSerieNumero + ".trava"),
        espera);
    if (!trava) {
        throw Erro("O MDF-e " + numero.Descricao() +
                   " esta sendo emitido por outro processo; tente novamente mais tarde");
    }
    return std::move(*trava);
}

std::string TDiarioEmissao::Caminho(const std::string& chave, int tpAmb) const {
    return JuntarCaminho(pasta_, chave + "-" + std::to_string(tpAmb) + kExtensao);
}

void TDiarioEmissao::Registrar(const std::string& chave, int tpAmb,
                               const std::string& xmlAssinado) const {
    CriarPasta();
    GravarArquivoAtomico(Caminho(chave, tpAmb), xmlAssinado, 0600);
}

std::vector<std::string> TDiarioEmissao::Pendentes(const NumeroMDFe& numero) const {
    std::vector<std::string> chaves;
    // Appended, not "-" + temporary: GCC 12 inlines that into a false -Wrestrict warning.
    std::string sufixo = "-";
    sufixo.append(std::to_string(numero.tpAmb)).append(kExtensao);
    for (const std::string& nome : ArquivosDaPasta(pasta_)) {
        if (nome.size() == 44 + sufixo.size() && nome.ends_with(sufixo) &&
            numero.DaChave(nome.substr(0, 44))) {
            chaves.push_back(nome.substr(0, 44));
        }
    }
    return chaves;
}

void TDiarioEmissao::Remover(const std::string& chave, int tpAmb) const {
    RemoverArquivoRegular(Caminho(chave, tpAmb) + kExtensaoRecusa);
    RemoverArquivoRegular(Caminho(chave, tpAmb));
}

void TDiarioEmissao::RegistrarRecusa(const std::string& chave, int tpAmb,
                                     const std::string& motivo) const {
    GravarArquivoAtomico(Caminho(chave, tpAmb) + kExtensaoRecusa, motivo, 0600);
}

std::optional<std::string> TDiarioEmissao::Recusa(const std::string& chave, int tpAmb) const {
    const std::string caminho = Caminho(chave, tpAmb) + kExtensaoRecusa;
    if (!ArquivoExiste(caminho)) {
        return std::nullopt;
    }
    return LerArquivo(caminho);
}

std::vector<TDiarioEmissao::Pendente> TDiarioEmissao::Todos() const {
    std::vector<Pendente> pendentes;
    for (const std::string& nome : ArquivosDaPasta(pasta_)) {
        // key, "-", environment digit, extension
        if (nome.size() != 44 + 2 + kExtensao.size() || !nome.ends_with(kExtensao) ||
            nome[44] != '-' || !TemFormatoDeChave(nome.substr(0, 44))) {
            continue;
        }
        if (const char ambiente = nome[45]; ambiente == '1' || ambiente == '2') {
            pendentes.push_back({nome.substr(0, 44), ambiente - '0'});
        }
    }
    return pendentes;
}

void TDiarioEmissao::RemoverNumero(const NumeroMDFe& numero) const {
    for (const std::string& chave : Pendentes(numero)) {
        Remover(chave, numero.tpAmb);
    }
}

}  // namespace travio
