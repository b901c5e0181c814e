#include "frontend/ComandoPagamentos.h"

#include <cstdint>
#include <exception>
#include <optional>

#include "document/CodigosAutoridade.h"
#include "frontend/ArgumentosEvento.h"
#include "frontend/EnvioEvento.h"
#include "frontend/ProtocoloDoMDFe.h"
#include "frontend/RegistroEvento.h"
#include "import/TxtPagamentoEvento.h"

namespace travio {
namespace {

// Reads the TXT into a detail of its own, then copies it into the event of each attempt: a
// taken sequence number makes a new event document.
template <typename TDetalhe, typename Importar, typename Copiar>
void RegistrarPagamento(Execucao& execucao, const char* comando, int tipo, Importar importar,
                        Copiar copiar) {
    const Argumentos& argumentos = execucao.argumentos;
    const std::string chave = argumentos.Posicao(2);
    ExigirChaveValida(chave);
    const std::optional<std::int64_t> informado = ProtocoloDoArgumento(argumentos.Posicao(3));
    std::string resultado;
    std::int64_t protocolo = 0;
    try {
        TDetalhe lido;
        importar(argumentos.Caminho(4), lido);
        lido.nProt = ProtocoloDoMDFe(*execucao.motor, chave, informado);
        const PedidoEvento pedido{tipo, [&](U_Evento::TInfEvento& inf) { copiar(lido, inf); }};
        RegistrarEvento(execucao, chave, pedido, resultado, protocolo);
    } catch (const std::exception& e) {
        resultado = e.what();
    }
    GravarDesfechoEvento(execucao, comando, chave, resultado, protocolo);
}

}  // namespace

void ExecutarPagamento(Execucao& execucao) {
    RegistrarPagamento<U_Evento::TPagamentoOperacao>(
        execucao, "PAGAMENTO", kTipoPagamentoOperacao, ImportarPagamentoOperacao,
        [](const U_Evento::TPagamentoOperacao& lido, U_Evento::TInfEvento& inf) {
            U_Evento::TPagamentoOperacao& det = inf.PagamentoOperacao();
            det.nProt = lido.nProt;
            det.infViagens = lido.infViagens;
            det.infPag = lido.infPag;
        });
}

void ExecutarAlterarPagamento(Execucao& execucao) {
    RegistrarPagamento<U_Evento::TAlteracaoPagamento>(
        execucao, "ALTERARPAGTO", kTipoAlteracaoPagamento, ImportarAlteracaoPagamento,
        [](const U_Evento::TAlteracaoPagamento& lido, U_Evento::TInfEvento& inf) {
            U_Evento::TAlteracaoPagamento& det = inf.AlteracaoPagamento();
            det.nProt = lido.nProt;
            det.infPag = lido.infPag;
        });
}

}  // namespace travio
