#pragma once

#include <string>

#include "frontend/Execucao.h"

namespace travio {

class TKoraCTe;

// /STATUS: asks whether the authoriser is in operation.
void ExecutarStatus(Execucao& execucao);

// /CONSULTARMDFE key: asks the situation of a manifest.
void ExecutarConsultar(Execucao& execucao);

// Runs the consultation of the key and gives the outcome text; the consultation call keeps
// the answer's fields for the commands that read them afterwards.
std::string ConsultarMDFe(TKoraCTe& motor, const std::string& chave);

}  // namespace travio
