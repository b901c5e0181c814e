#pragma once

#include <string>

#include "document/Gerador.h"
#include "document/ModeloMDFe.h"

namespace travio {

// Where a payment group is written: the manifest's road modal carries the high-performance
// indicator, the payment events do not.
enum class FormaPagamento { Manifesto, Evento };

// The party as idEstrangeiro when only a foreign identifier is given, else as CPF or CNPJ.
void EscreverIdentificacaoParte(TGerador& gerador, const std::string& cnpjcpf,
                                const std::string& estrangeiro, int minimoEstrangeiro);

// One infPag group, in the order both layouts share.
void EscreverInfPag(TGerador& gerador, const TinfPagItem& pagamento, FormaPagamento forma);

}  // namespace travio
