#pragma once

// For the platform layer only: one HTTPS POST over a socket of its own and OpenSSL, for the
// exchanges that go straight to the server. It costs the process no library beyond the TLS one
// that signing loads anyway.

#include <memory>
#include <string>
#include <vector>

#include "platform/TransporteHttps.h"

struct x509_st;
struct evp_pkey_st;
struct ssl_session_st;
struct ssl_ctx_st;

namespace travio {

// The client's certificate, key and chain, owned by the caller.
struct CredencialCliente {
    x509_st* certificado = nullptr;
    evp_pkey_st* chave = nullptr;
    std::vector<x509_st*> cadeia;
};

struct LiberarSessaoTls {
    void operator()(ssl_session_st* sessao) const;
};
using SessaoTls = std::unique_ptr<ssl_session_st, LiberarSessaoTls>;

struct LiberarContextoTls {
    void operator()(ssl_ctx_st* contexto) const;
};

// What the exchanges of one client certificate keep between them: the TLS context, with the CA
// bundle it read, and the last session.
struct ReusoTls {
    std::unique_ptr<ssl_ctx_st, LiberarContextoTls> contexto;
    std::string caCertificados;  // the bundle the context was made with
    SessaoTls sessao;
};

// Posts as EnviarPost describes, with no proxy. With `reuso`, the context and session it holds
// serve when they fit, and the exchange leaves its own there. Throws ErroTransporte.
RespostaHttps PostarSemProxy(const RequisicaoHttps& requisicao, const CredencialCliente* credencial,
                             ReusoTls* reuso);

}  // namespace travio
