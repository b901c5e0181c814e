#pragma once

#include <string>
#include <vector>

namespace travio {

// The first fields in which two manifests of one number differ, as "path: autorizado X,
// informado Y", the path taken from infMDFe down. What each signing draws anew is left out: the
// signature, the key wherever it appears (the Id, the QR code) with its check digit, and the
// numeric code and the CSRT hash (taken over the key) when the caller leaves the code to be drawn.
// Empty when the content is the same. Raises when either text is no manifest.
std::vector<std::string> DiferencasDeConteudo(const std::string& autorizado,
                                              const std::string& informado, bool codigoSorteado,
                                              std::size_t limite = 3);

}  // namespace travio
