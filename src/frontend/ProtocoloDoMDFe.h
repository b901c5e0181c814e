#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/DataHora.h"

namespace travio {

class TKoraCTe;

// The authorisation protocol of the manifest when the caller gave none: from its processed
// record in PathSalvarXML, else from a consultation. Raises Erro when neither has one.
std::int64_t ProtocoloDeAutorizacao(TKoraCTe& motor, const std::string& chave);
// The protocol the caller gave or, given none, the stored or consulted one.
std::int64_t ProtocoloDoMDFe(TKoraCTe& motor, const std::string& chave,
                             const std::optional<std::int64_t>& informado);

// The emission date of the manifest's processed record in PathSalvarXML, when there is one.
std::optional<TDateTime> EmissaoArmazenada(const TKoraCTe& motor, const std::string& chave);

}  // namespace travio
