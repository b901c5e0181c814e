#pragma once

#include <string>

#include "support/Processo.h"

namespace travio::teste {

// The path of a schema file of the official MDF-e package.
std::string EsquemaMDFe(const std::string& arquivo);

// Validates an XML text against a schema with xmllint, an independent checker; status 0 means
// valid, and `saida` holds xmllint's report.
ResultadoProcesso ValidarComXmllint(const std::string& esquema, const std::string& xml);

}  // namespace travio::teste
