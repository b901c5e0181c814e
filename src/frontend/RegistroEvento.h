#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontend/Execucao.h"
#include "webservices/DocumentoEvento.h"

namespace travio {

// An event of an authorised manifest other than its cancellation and closing: its type and what
// it says.
struct PedidoEvento {
    int tipo = 0;
    std::function<void(U_Evento::TInfEvento&)> preencher;
};

// Registers the event of the manifest K, with the issuer of the key as its author. A taken
// sequence number makes the next attempt, up to the fifteenth; a registered event is stored as
// PROTOCOL_v01.00-evento + the type's short name + ".xml". An attempt whose number the authority
// already holds for this same event, sent by a run whose answer was lost, is concluded from the
// consultation instead of being registered twice. `resultado` is the authority's code and
// reason; `protocolo` the event's protocol, or 0.
void RegistrarEvento(Execucao& execucao, const std::string& chave, const PedidoEvento& pedido,
                     std::string& resultado, std::int64_t& protocolo);

}  // namespace travio
