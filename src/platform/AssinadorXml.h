#pragma once

#include <string>

#include "platform/Erro.h"
#include "platform/RepositorioCertificados.h"
#include "platform/XmlAnalisado.h"

namespace travio {

// Why a signature could not be made; the signing layer turns each into its own message.
class FalhaAssinaturaXml : public Erro {
  public:
    enum class Motivo {
        XmlInvalido,
        SemAssinatura,
        ChaveInvalida,
        AssinaturaFalhou,
        DispositivoFalhou,  // the token holding the key did not sign: removed, or out of order
    };
    FalhaAssinaturaXml(Motivo motivo, const std::string& detalhe)
        : Erro(detalhe), motivo_(motivo) {}
    Motivo Qual() const { return motivo_; }

  private:
    Motivo motivo_;
};

// Fills the first ds:Signature of the document (enveloped, RSA-SHA1, C14N 1.0, the reference
// found by its Id attribute) with the certificate's key, writes the certificate into KeyInfo,
// and returns the document serialised without an XML declaration. With `assinado`, the signed
// tree is left there too.
std::string AssinarXml(const std::string& texto, const CertificadoDigital& certificado,
                       XmlAnalisado* assinado = nullptr);

}  // namespace travio
