#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Erro.h"

namespace travio {

class CertificadoDigital;

// One SOAP 1.2 POST over HTTPS.
struct RequisicaoHttps {
    std::string url;
    std::string acaoSoap;  // sent in the content type's action parameter and in SOAPAction
    std::string corpo;
    // The TLS client certificate as PEM text (the certificate first, then any chain) and its
    // private key as unencrypted PEM text; both stay in memory. No certificate, no client
    // authentication.
    std::string certificadoPem;
    std::string chavePem;
    // TLS 1.2 with RSA PKCS#1 v1.5 signatures only, for client keys on tokens that cannot make
    // RSA-PSS ones.
    bool tlsSomentePkcs1 = false;
    // A PEM bundle file that verifies the server; empty: the system's CA store.
    std::string caCertificados;
    // Empty host: direct connection, whatever the environment says. The credentials go to the
    // proxy only when both are given.
    std::string proxyHost, proxyPorta, proxyUsuario, proxySenha;
    // Bounds the whole exchange, connection and TLS handshake included.
    int tempoLimiteSegundos = 60;
    std::size_t limiteResposta = 16u * 1024u * 1024u;
};

struct RespostaHttps {
    long status = 0;
    std::string textoStatus;  // the reason phrase of the status line
    std::string tipoConteudo;
    std::string corpo;
};

enum class TipoErroTransporte {
    EnderecoInvalido,
    NomeNaoResolvido,
    ConexaoRecusada,
    TempoEsgotado,
    Tls,
    CertificadoCliente,
    Proxy,
    ConexaoInterrompida,
    RespostaGrandeDemais,
    Outro,
};

// A failed exchange: no HTTP answer was received whole. Its message, in Portuguese, names the
// address and carries libcurl's own explanation.
class ErroTransporte : public Erro {
  public:
    ErroTransporte(TipoErroTransporte tipo, const std::string& mensagem)
        : Erro(mensagem), tipo_(tipo) {}
    TipoErroTransporte Tipo() const { return tipo_; }

  private:
    TipoErroTransporte tipo_;
};

// Posts the body as `application/soap+xml; charset=utf-8; action="..."` with the `SOAPAction`
// header too, over HTTP/1.1 and TLS 1.2 or newer, the server's certificate and name always
// verified, and returns the answer whatever its HTTP status. Throws ErroTransporte.
RespostaHttps EnviarPost(const RequisicaoHttps& requisicao);

// The connections and TLS sessions of one client certificate, kept between the exchanges of a
// run: a second call to the same server goes over the kept connection, or resumes the TLS
// session on a new one instead of a full handshake.
class ConexoesHttps {
  public:
    ConexoesHttps();
    ~ConexoesHttps();
    ConexoesHttps(const ConexoesHttps&) = delete;
    ConexoesHttps& operator=(const ConexoesHttps&) = delete;

    struct Compartilhado;  // libcurl's and the TLS library's handles
    Compartilhado& Estado() { return *compartilhado_; }

  private:
    std::unique_ptr<Compartilhado> compartilhado_;
};

// The same with a certificate of the store as the TLS client credentials, handed to the TLS
// library as they are in memory. With `conexoes`, the exchange may reuse a connection or resume
// a TLS session they hold and leaves its own there.
RespostaHttps EnviarPostComCertificado(const RequisicaoHttps& requisicao,
                                       const CertificadoDigital& certificado,
                                       ConexoesHttps* conexoes = nullptr);

}  // namespace travio
