#pragma once

#include <string>
#include <string_view>

namespace travio {

// A: header and body, no indentation (status, consultation, receipt polling).
// B: the same, indented, the body's XML declaration dropped (events).
// C: body only (reception).
enum class FormaEnvelope { A, B, C };

// The SOAP 1.2 envelope of a call. `servico` is the service's name ("MDFeStatusServico"),
// which with the MDF-e namespace makes the namespace of mdfeCabecMsg and mdfeDadosMsg.
std::string MontarEnvelope(FormaEnvelope forma, std::string_view servico, int cUF,
                           std::string_view corpo);

// The namespace of a service: the MDF-e namespace, "/wsdl/" and the service's name.
std::string NamespaceDoServico(std::string_view servico);

// Every line break becomes CR LF and the text ends with one, as the body goes on the wire.
std::string ComQuebrasCRLF(std::string_view texto);

}  // namespace travio
