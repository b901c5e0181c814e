#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "document/Enumeracoes.h"
#include "document/ModeloMDFe.h"

namespace travio {

class TKoraCTe;

// What the checks compare the manifest with, outside the manifest itself.
struct CondicoesPrevias {
    TTipoAmbiente ambiente = TTipoAmbiente::taHomologacao;  // the configured environment
    std::time_t agora = 0;                                  // now, seconds since the epoch
    // The CNPJ or CPF of the certificate that will sign; none when it is not at hand, and the
    // signing step tells why.
    std::optional<std::string> documentoCertificado;
};

struct ResultadoPrevio {
    // Each broken rule as "CODE-text", or the text alone for a rule without a code.
    std::vector<std::string> falhas;
    // Rules the manifest may break for reasons it does not carry: "Aviso: CODE-text".
    std::vector<std::string> avisos;
};

// The authority's rejections that can be told without asking it, each naming the value and
// where it is in the manifest.
ResultadoPrevio VerificarManifesto(const TCTe& manifesto, const CondicoesPrevias& condicoes);

// Runs the checks on the engine's manifest when the settings ask for them: the notices go to
// `avisos`; a broken rule raises "Validacao previa: " with every broken rule joined by "; ".
void ValidarAntesDeAssinar(TKoraCTe& motor, std::vector<std::string>& avisos);

}  // namespace travio
