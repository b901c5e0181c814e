#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "engine/KoraCTe.h"
#include "frontend/Execucao.h"
#include "webservices/DocumentoEvento.h"
#include "webservices/Evento.h"

namespace travio {

// A new event document of the type, with the environment, the time, the folders and the
// issuer's certificate of the configuration.
std::unique_ptr<U_Evento::TEvento> NovoEvento(TKoraCTe& motor, int tipo);

// Signs the event, sends it through a new call kept as the engine's current event, and gives
// that call.
template <typename TChamada>
TChamada& EnviarEvento(TKoraCTe& motor, U_Evento::TEvento& evento) {
    auto chamada = std::make_unique<TChamada>(motor.Servicos);
    TChamada& referencia = *chamada;
    motor.Servicos.EventoAtual = std::move(chamada);
    referencia.XMLEvento = evento.GerarEvento();
    referencia.Transmitir();
    return referencia;
}

// The same through the call of any other event, whose answer is saved under the key followed by
// `sufixoRetorno`.
TEvento& EnviarEvento(TKoraCTe& motor, U_Evento::TEvento& evento, const std::string& sufixoRetorno);

// Writes the event record in the folder of processed files; an older record of the same name is
// kept under its name followed by the time.
std::string GravarEventoProcessado(const U_Evento::TEvento& evento, std::int64_t protocolo,
                                   const std::string& sufixo, const std::string& texto);

// Where the record of the event registered under the protocol is stored.
std::string ArquivoDoEvento(const U_Evento::TEvento& evento, std::int64_t protocolo,
                            const std::string& sufixo);

// Stores the event record; the file's path, or empty when it could not be written.
std::string GuardarEvento(Execucao& execucao, const U_Evento::TEvento& evento,
                          std::int64_t protocolo, const std::string& sufixo,
                          const std::string& registro);

// The outcome line of an event command: the authority's code and reason, or the failure, and the
// event's protocol when one was registered.
void GravarDesfechoEvento(Execucao& execucao, const char* comando, const std::string& chave,
                          const std::string& resultado, std::int64_t protocolo);

}  // namespace travio
