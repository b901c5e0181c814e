#pragma once

// For the platform layer only: one HTTPS POST over a socket of its own and OpenSSL, for the
// exchanges that go straight to the server. It costs the process no library beyond the TLS one
// that signing loads anyway.

#include <memory>
#include <vector>

#include "platform/TransporteHttps.h"

struct x509_st;
struct evp_pkey_st;
struct ssl_session_st;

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

// Posts as EnviarPost describes, with no proxy. With `sessao`, a session it holds is offered to
// the server for resumption, and the exchange's own session is left there. Throws
// ErroTransporte.
RespostaHttps PostarSemProxy(const RequisicaoHttps& requisicao, const CredencialCliente* credencial,
                             SessaoTls* sessao);

}  // namespace travio
