#pragma once

#include <string>

#include "webservices/DocumentoEvento.h"

namespace travio {

// Fills the loading municipality and the invoices of an inclusion from its TXT: one
// "CARREGA|cMunCarrega|xMunCarrega" line, then "INFDOC.INFMUNDESCARGA|cMunDescarga|xMunDescarga"
// lines each followed by its "INFDOC.INFMUNDESCARGA.INFNFE|chNFe" lines. Raises Erro naming the
// line and the value at fault.
void ImportarInclusaoDFe(const std::string& caminho, U_Evento::TInclusaoDFe& inclusao);

}  // namespace travio
