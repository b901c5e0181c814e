#pragma once

#include <string>

#include "frontend/Execucao.h"
#include "report/DAMDFE.h"

namespace travio {

class TKoraCTe;

// /GERARDAMDFE file: renders the DAMDFE of a stored manifest with the situation the authority
// gives it now.
void ExecutarGerarDamdfe(Execucao& execucao);

// The expiry date of the issuer's certificate as "yyyy-mm-dd"; ten blanks when there is none.
std::string ValidadeCertificado(TKoraCTe& motor);

// The settings of the DAMDFE taken from the engine and the run settings.

ConfiguracaoDAMDFE ConfiguracaoDoRelatorio(const Execucao& execucao);

}  // namespace travio
