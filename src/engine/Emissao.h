#pragma once

#include <optional>
#include <string>
#include <vector>

namespace travio {

class TKoraCTe;

// Signs and sends the engine's manifest so that no authorisation is lost or doubled: runs of
// the same number wait for each other, the signed text is kept before it leaves, and a manifest
// of this number that an earlier run left pending, or that the authority names as the holder of
// the number, is sent again or consulted rather than a new key drawn. True when authorised.
// A rerun whose manifest this installation already holds authorised reports that record
// without a request; one whose number holds another content fails, naming the fields that
// differ. `avisos` gets the continuation lines the outcome owes the caller: a manifest signed by
// an earlier run was sent, or a stored record stood for the answer.
// A manifest issued in contingency (form of emission 2) is signed, validated and kept in the
// journal without a request: the truck leaves with its DAMDFE and it is transmitted later. A
// rerun that finds one of its number pending transmits it instead.
enum class DesfechoEmissao { NaoAutorizado, Autorizado, EmContingencia };
DesfechoEmissao EmitirDocumento(TKoraCTe& motor, std::vector<std::string>& avisos);

// The manifests issued in contingency that wait for their transmission, in the order of their
// keys, with the refusal of those the authority refused.
struct PendenteContingencia {
    std::string chave;
    int tpAmb = 0;
    std::string xmlAssinado;
    std::optional<std::string> recusa;
};
std::vector<PendenteContingencia> PendentesEmContingencia(const TKoraCTe& motor);

// Sends the pending manifest of the key as it was signed, with the recovery of an issue; true
// when authorised. Throws when the key is not pending in contingency or the authority refused it
// (the refusal stays in the journal).
bool TransmitirContingencia(TKoraCTe& motor, const std::string& chave,
                            std::vector<std::string>& avisos);

}  // namespace travio
