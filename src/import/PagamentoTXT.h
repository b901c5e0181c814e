#pragma once

#include "document/ModeloMDFe.h"
#include "import/LeitorTXT.h"

namespace travio {

// The payment records, shared by every TXT that carries payment groups. Each raises its line's
// fault without a prefix; the caller puts its own in front.

// Appends a payment group: party, contract value, terms and bank data. The bank data must be
// exactly one of bank and branch, CNPJIPEF or PIX.
void LerLinhaInfPag(TinfPagCollection& pagamentos, const TCampos& campos);

// Appends a component to the last payment group.
void LerLinhaCompPag(TinfPagCollection& pagamentos, const TCampos& campos);

// Appends an instalment to the last payment group.
void LerLinhaPrazoPag(TinfPagCollection& pagamentos, const TCampos& campos);

}  // namespace travio
