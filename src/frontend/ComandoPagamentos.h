#pragma once

#include "frontend/Execucao.h"

namespace travio {

// /PAGAMENTO key protocol file.txt: registers the freight payment of the operation; an empty
// protocol is looked up.
void ExecutarPagamento(Execucao& execucao);

// /ALTERARPAGTO key protocol file.txt: replaces the payment groups of the manifest.
void ExecutarAlterarPagamento(Execucao& execucao);

}  // namespace travio
