#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "config/Configuracoes.h"
#include "platform/TransporteHttps.h"
#include "webservices/Consulta.h"
#include "webservices/Recepcao.h"
#include "webservices/StatusServico.h"

namespace travio {

// Posts a SOAP request with the issuer's certificate and returns the HTTP answer; raises with
// the reason when no answer came. Tests put a server of their own in its place.
using TransporteSoap =
    std::function<RespostaHttps(const RequisicaoHttps&, const CertificadoDigital&)>;

// The issuer's certificate as the settings choose it, asked for at each call.
using ProvedorCertificado = std::function<std::shared_ptr<const CertificadoDigital>()>;

// What the reception takes of one of the engine's documents, and what it learns about it.
struct DocumentoLote {
    std::string Id;
    std::string TextoXML;
    bool Autorizado = false;
};

// Holder of the engine's web-service calls. It knows the settings and the certificate through
// what the engine hands it, never the engine itself.
class TWebServices {
  public:
    // An empty transport posts over HTTPS.
    TWebServices(const TConfiguracoes& configuracoes, ProvedorCertificado certificado,
                 TransporteSoap transporte = {});
    TWebServices(const TWebServices&) = delete;
    TWebServices& operator=(const TWebServices&) = delete;

    TCTeStatusServico StatusServico;
    TCTeConsulta Consulta;
    TCTeRecepcao Recepcao;
    // The event call of the running cancel or close command, kept until the run ends.
    std::unique_ptr<TWebServicesBase> EventoAtual;

    const TConfiguracoes& Configuracoes() const { return configuracoes_; }
    std::shared_ptr<const CertificadoDigital> ObterCertificado() const;

    void DefinirTransporte(TransporteSoap transporte) { transporte_ = std::move(transporte); }
    RespostaHttps Transportar(const RequisicaoHttps& requisicao,
                              const CertificadoDigital& certificado) const;

    // Asks the service status, then sends the first signed document to the synchronous
    // reception; true when it was authorised, as its Autorizado then says too. A status other
    // than in operation, a refusal and a failed exchange raise with their reason.
    bool EnviarLote(std::span<DocumentoLote> documentos);

  private:
    const TConfiguracoes& configuracoes_;
    ProvedorCertificado certificado_;
    TransporteSoap transporte_;
    // The status call and the reception of one run meet the same server: one kept connection
    // carries them both.
    std::unique_ptr<ConexoesHttps> conexoes_ = std::make_unique<ConexoesHttps>();
};

}  // namespace travio
