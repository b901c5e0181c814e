#pragma once

#include <string>

#include "platform/XmlAnalisado.h"

namespace travio {

// Validates a signed document against the published schemas of the folder: the MDF-e schema,
// and its road-modal group against the road-modal schema, as the authoriser does. Returns false
// with the reason when it is not valid; a missing or unreadable schema raises an error naming
// the file. `arvore`, when given, is that same text parsed already (by the signature).
bool ValidarDocumento(const std::string& xml, std::string& mensagem,
                      const std::string& pastaSchemas, const XmlAnalisado* arvore = nullptr);

}  // namespace travio
