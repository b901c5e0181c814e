#pragma once

#include <string>

#include "platform/RepositorioCertificados.h"
#include "platform/XmlAnalisado.h"

namespace travio {

// Signs an MDF-e as the writer produced it: a signature template goes before "</MDFe>" unless
// the text already holds one. Returns the signed text; every failure raises its own message.
// With `arvore`, the signed document is left there parsed, for the schema validation.
std::string AssinarDocumento(const std::string& xml, const CertificadoDigital& certificado,
                             XmlAnalisado* arvore = nullptr);

// The same for an event document whose root is eventoMDFe.
std::string AssinarEvento(const std::string& xml, const CertificadoDigital& certificado);

// The signed text made as the authoriser expects it: one line, no blanks inside the signature
// values, one certificate, and the declaration the input had.
std::string NormalizarAssinado(const std::string& assinado, const std::string& declaracao);

}  // namespace travio
