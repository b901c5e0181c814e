#pragma once

#include "frontend/Execucao.h"

namespace travio {

// Issues the manifest of argument 2, a TXT description or an MDF-e XML file.
void ExecutarEmitir(Execucao& execucao);

// Renders the DAMDFE of the engine's authorised manifest with the protocol of the reception.
void GerarDamdfeAutorizado(Execucao& execucao);

}  // namespace travio
