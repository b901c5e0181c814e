#pragma once

#include <cstdint>
#include <string>

#include "frontend/Execucao.h"

namespace travio {

// /CANCELAR key protocol justification [recipients]: cancels an authorised manifest.
void ExecutarCancelar(Execucao& execucao);

// /ENCERRAR key protocol date UF municipality: closes a manifest at the end of its trip.
void ExecutarEncerrar(Execucao& execucao);

// Registers the cancellation of K. `protocolo` brings the manifest's authorisation protocol and
// takes back the protocol of the registered event, or 0. The authority's answer to an event
// with a sequence number already used makes the next attempt, up to the fifteenth.
void CancelarMDFe(Execucao& execucao, const std::string& chave, const std::string& justificativa,
                  const std::string& destinatarios, std::string& resultado, std::int64_t& protocolo,
                  int tentativa, const std::string& caminhoXml);

// Registers the closing of K in the municipality and UF given.
void EncerrarMDFe(Execucao& execucao, const std::string& chave, const std::string& textoProtocolo,
                  const std::string& textoData, std::string& resultado, std::int64_t& protocolo,
                  const std::string& codigoMunicipio, const std::string& codigoUF,
                  bool porTerceiro = false);

}  // namespace travio
