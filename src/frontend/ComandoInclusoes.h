#pragma once

#include "frontend/Execucao.h"

namespace travio {

// /INCLUIRCONDUTOR key name cpf: joins a driver to an authorised manifest.
void ExecutarIncluirCondutor(Execucao& execucao);

// /INCLUIRDFE key protocol file.txt: loads invoices on the way; an empty protocol is looked up.
void ExecutarIncluirDFe(Execucao& execucao);

}  // namespace travio
