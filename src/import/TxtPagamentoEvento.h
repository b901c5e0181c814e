#pragma once

#include <string>

#include "webservices/DocumentoEvento.h"

namespace travio {

// Fills the freight payment of the operation from its TXT: one "INFVIAGENS|qtdViagens|nroViagem"
// line and the payment records of the manifest's layout (INFMODAL.RODO.INFPAG, .COMP,
// .INFPRAZO). Raises Erro naming the line and the value at fault.
void ImportarPagamentoOperacao(const std::string& caminho, U_Evento::TPagamentoOperacao& evento);

// Fills the changed payment from its TXT: the payment records only.
void ImportarAlteracaoPagamento(const std::string& caminho, U_Evento::TAlteracaoPagamento& evento);

}  // namespace travio
