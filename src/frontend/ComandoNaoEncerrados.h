#pragma once

#include "frontend/Execucao.h"

namespace travio {

// /NAOENCERRADOS [cnpj-or-cpf]: lists the issuer's manifests the authority holds open, one line
// each after the answer's line.
void ExecutarNaoEncerrados(Execucao& execucao);

}  // namespace travio
