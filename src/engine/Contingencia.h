#pragma once

#include <optional>
#include <string>

#include "document/DataHora.h"

namespace travio {

// When a manifest issued in contingency was emitted, as its dhEmi says: the wall-clock time and
// the offset it was written with ("-03:00").
struct EmissaoContingencia {
    TDateTime dhEmi;
    std::string fuso;
};

// Whether the access key says the manifest was issued in contingency: its 35th digit is the form
// of emission.
bool ChaveEmContingencia(const std::string& chave);

// The emission of a signed manifest, read from its dhEmi; none when it carries no readable one.
std::optional<EmissaoContingencia> EmissaoDoAssinado(const std::string& xmlAssinado);

// "dd/mm/yyyy hh:nn" of the last moment the authority takes the manifest: 168 hours after its
// emission, on the clock it was issued by.
std::string PrazoDeTransmissao(const EmissaoContingencia& emissao);

// The notice a transmission owes from 144 hours after the emission on, and the one that says
// the deadline has passed after 168 hours; none before.
std::optional<std::string> AvisoDePrazo(const EmissaoContingencia& emissao);

}  // namespace travio
