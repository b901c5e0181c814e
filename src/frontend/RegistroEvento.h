#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "frontend/ArgumentosEvento.h"
#include "frontend/EnvioEvento.h"
#include "frontend/Execucao.h"
#include "frontend/ProtocoloDoMDFe.h"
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

// The command "COMANDO key protocol file.txt" of an event whose detail a TXT file gives: the key
// checked, the file read by `importar` into a detail of its own, the protocol given or, given
// none, the stored or consulted one, and the detail copied by `copiar` into the event of each
// attempt (a taken sequence number makes a new event document). Any failure becomes the outcome.
template <typename TDetalhe, typename Importar, typename Copiar>
void RegistrarEventoDeArquivo(Execucao& execucao, const char* comando, int tipo, Importar importar,
                              Copiar copiar) {
    const Argumentos& argumentos = execucao.argumentos;
    const std::string chave = argumentos.Posicao(2);
    ExigirChaveValida(chave);
    const std::optional<std::int64_t> informado = ProtocoloDoArgumento(argumentos.Posicao(3));
    std::string resultado;
    std::int64_t protocolo = 0;
    try {
        TDetalhe lido;
        importar(argumentos.Caminho(4), lido);
        lido.nProt = ProtocoloDoMDFe(*execucao.motor, chave, informado);
        const PedidoEvento pedido{tipo, [&](U_Evento::TInfEvento& inf) { copiar(lido, inf); }};
        RegistrarEvento(execucao, chave, pedido, resultado, protocolo);
    } catch (const std::exception& e) {
        resultado = e.what();
    }
    GravarDesfechoEvento(execucao, comando, chave, resultado, protocolo);
}

}  // namespace travio
