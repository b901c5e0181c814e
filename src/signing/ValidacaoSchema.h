#pragma once

#include <string>

namespace travio {

// Validates a signed document against the published schemas of the folder: the MDF-e schema,
// and its road-modal group against the road-modal schema, as the authoriser does. Returns false
// with the reason when it is not valid; a missing or unreadable schema raises an error naming
// the file.
bool ValidarDocumento(const std::string& xml, std::string& mensagem,
                      const std::string& pastaSchemas);

}  // namespace travio
