#include "frontend/ComandoPagamentos.h"

#include "document/CodigosAutoridade.h"
#include "frontend/RegistroEvento.h"
#include "import/TxtPagamentoEvento.h"

namespace travio {

void ExecutarPagamento(Execucao& execucao) {
    RegistrarEventoDeArquivo<U_Evento::TPagamentoOperacao>(
        execucao, "PAGAMENTO", kTipoPagamentoOperacao, ImportarPagamentoOperacao,
        [](const U_Evento::TPagamentoOperacao& lido, U_Evento::TInfEvento& inf) {
            U_Evento::TPagamentoOperacao& det = inf.PagamentoOperacao();
            det.nProt = lido.nProt;
            det.infViagens = lido.infViagens;
            det.infPag = lido.infPag;
        });
}

void ExecutarAlterarPagamento(Execucao& execucao) {
    RegistrarEventoDeArquivo<U_Evento::TAlteracaoPagamento>(
        execucao, "ALTERARPAGTO", kTipoAlteracaoPagamento, ImportarAlteracaoPagamento,
        [](const U_Evento::TAlteracaoPagamento& lido, U_Evento::TInfEvento& inf) {
            U_Evento::TAlteracaoPagamento& det = inf.AlteracaoPagamento();
            det.nProt = lido.nProt;
            det.infPag = lido.infPag;
        });
}

}  // namespace travio
