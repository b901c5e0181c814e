#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "config/Configuracoes.h"

namespace travio {

// Posts a SOAP body to a service address under its SOAP action and returns the answer body;
// raises with the reason when the exchange fails.
using TransporteSoap = std::function<std::string(
    const std::string& endereco, const std::string& acaoSoap, const std::string& corpo)>;

// The issuer's certificate as the settings choose it, asked for at each call.
using ProvedorCertificado = std::function<std::shared_ptr<const CertificadoDigital>()>;

// Receives the engine status of a running call, and 0 (idle) when it ends.
using AvisoStatus = std::function<void(int situacao)>;

// What the reception takes of one of the engine's documents, and what it learns about it.
struct DocumentoLote {
    std::string Id;
    std::string TextoXML;
    bool Autorizado = false;
};

// Holder of the engine's web-service calls. It knows the settings, the certificate and the
// status through what the engine hands it, never the engine itself.
class TWebServices {
  public:
    TWebServices(const TConfiguracoes& configuracoes, ProvedorCertificado certificado,
                 AvisoStatus alterarStatus, TransporteSoap transporte = {});

    const TConfiguracoes& Configuracoes() const { return configuracoes_; }
    std::shared_ptr<const CertificadoDigital> ObterCertificado() const;
    void AlterarStatus(int situacao) const;

    const TransporteSoap& Transporte() const { return transporte_; }
    void DefinirTransporte(TransporteSoap transporte) { transporte_ = std::move(transporte); }

    // Sends the first signed document to the synchronous reception; true when it was
    // authorised, as its Autorizado then says too.
    bool EnviarLote(int lote, std::span<DocumentoLote> documentos);

  private:
    const TConfiguracoes& configuracoes_;
    ProvedorCertificado certificado_;
    AvisoStatus alterarStatus_;
    TransporteSoap transporte_;
};

}  // namespace travio
