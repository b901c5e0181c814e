#pragma once

#include <string>

#include "frontend/Execucao.h"

namespace travio {

// /NAOENCERRADOS [cnpj-or-cpf]: lists the issuer's manifests the authority holds open, one line
// each after the answer's line.
void ExecutarNaoEncerrados(Execucao& execucao);

// The CNPJ (14 characters) or CPF (11 digits) in the certificate's subject, as the authority's
// certificates name their holder; empty when it names none.
std::string DocumentoDoTitular(const std::string& sujeito);

}  // namespace travio
