#pragma once

#include <string_view>

namespace travio {

// XML namespace of the national MDF-e layout; the SOAP namespaces append "/wsdl/" and the service.
inline constexpr std::string_view kNamespaceMDFe = "http://www.portalfiscal.inf.br/mdfe";

// Layout version written in the document, its modal group and the requests.
inline constexpr std::string_view kVersaoMDFe = "3.00";

// Prefix of the document's Id before the 44-digit access key.
inline constexpr std::string_view kPrefixoIdMDFe = "MDFe";

// QR-code query page of the authoriser's portal; the same for production and homologation,
// the environment travels in the query.
inline constexpr std::string_view kEnderecoQRCodeMDFe =
    "https://dfe-portal.svrs.rs.gov.br/mdfe/qrCode";

}  // namespace travio
