#include "import/TxtPagamentoEvento.h"

#include <optional>

#include "document/TextoUtil.h"
#include "import/LeitorTXT.h"
#include "import/LinhasTXT.h"
#include "import/PagamentoTXT.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

constexpr int kMaiorNumeroDeViagem = 99999;

std::string ErroDaLinha(std::size_t numero, const std::string& texto) {
    return "Erro ao importar linha " + std::to_string(numero) +
           " do arquivo de pagamento: " + texto;
}

// Five digits in the event: a value that does not fit is refused here, naming it.
int NumeroDeViagens(const TCampos& campos, const char* nome, std::size_t posicao) {
    const std::string texto = LerCampoTexto(campos, nome, posicao, true);
    const auto valor =
        TextoNumerico(texto) && texto.size() <= 5 ? TextoParaInteiro(texto) : std::optional<int>();
    if (!valor || *valor > kMaiorNumeroDeViagem) {
        throw Erro(std::string(nome) + " invalido: '" + texto + "'");
    }
    return *valor;
}

// The payment records; false for a line of another kind.
bool LerLinhaDePagamento(const std::string& tag, const TCampos& campos,
                         TinfPagCollection& pagamentos) {
    if (tag == "INFMODAL.RODO.INFPAG") {
        LerLinhaInfPag(pagamentos, campos);
    } else if (tag == "INFMODAL.RODO.INFPAG.COMP") {
        LerLinhaCompPag(pagamentos, campos);
    } else if (tag == "INFMODAL.RODO.INFPAG.INFPRAZO") {
        LerLinhaPrazoPag(pagamentos, campos);
    } else {
        return false;
    }
    return true;
}

void LerViagens(const TCampos& campos, std::optional<U_Evento::TInfViagens>& viagens) {
    if (viagens) {
        throw Erro("a linha INFVIAGENS aparece mais de uma vez");
    }
    viagens = U_Evento::TInfViagens{NumeroDeViagens(campos, "qtdViagens", 1),
                                    NumeroDeViagens(campos, "nroViagem", 2)};
}

// Each line goes through `ler`; a fault is raised with the line's number in front.
template <typename Leitura>
void LerLinhas(const std::string& caminho, Leitura ler) {
    std::size_t numero = 0;
    for (const std::string& linha : LinhasDoArquivoTXT(caminho)) {
        ++numero;
        const TCampos campos = SepararCampos(linha, '|');
        const std::string tag = Maiusculas(Aparar(campos[0]));
        if (tag.empty()) {
            continue;
        }
        try {
            if (!ler(tag, campos)) {
                throw Erro("registro desconhecido: '" + campos[0] + "'");
            }
        } catch (const Erro& e) {
            throw Erro(ErroDaLinha(numero, e.what()));
        }
    }
}

// The schema asks for at least one group, and at least one component in each.
void ExigirPagamentos(const std::string& caminho, const TinfPagCollection& pagamentos) {
    if (pagamentos.Count() == 0) {
        throw Erro("O arquivo de pagamento " + caminho +
                   " nao tem nenhuma linha INFMODAL.RODO.INFPAG");
    }
    for (int i = 0; i < pagamentos.Count(); ++i) {
        if (pagamentos.Items(i).Comp.Count() == 0) {
            throw Erro("O grupo de pagamento " + std::to_string(i + 1) + " do arquivo " + caminho +
                       " nao tem nenhuma linha INFMODAL.RODO.INFPAG.COMP");
        }
    }
}

}  // namespace

void ImportarPagamentoOperacao(const std::string& caminho, U_Evento::TPagamentoOperacao& evento) {
    std::optional<U_Evento::TInfViagens> viagens;
    LerLinhas(caminho, [&](const std::string& tag, const TCampos& campos) {
        if (tag == "INFVIAGENS") {
            LerViagens(campos, viagens);
            return true;
        }
        return LerLinhaDePagamento(tag, campos, evento.infPag);
    });
    if (!viagens) {
        throw Erro("O arquivo de pagamento " + caminho + " nao tem a linha INFVIAGENS");
    }
    evento.infViagens = *viagens;
    ExigirPagamentos(caminho, evento.infPag);
}

void ImportarAlteracaoPagamento(const std::string& caminho, U_Evento::TAlteracaoPagamento& evento) {
    LerLinhas(caminho, [&](const std::string& tag, const TCampos& campos) {
        return LerLinhaDePagamento(tag, campos, evento.infPag);
    });
    ExigirPagamentos(caminho, evento.infPag);
}

}  // namespace travio
