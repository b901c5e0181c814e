#pragma once

// For the platform layer only: the handles of a certificate of the store, for the signer, and the
// certificate and key as PEM text in memory, for a TLS client that must never find them on disk.

#include <memory>
#include <string>
#include <vector>

#include "platform/RepositorioCertificados.h"
#include "platform/Segredo.h"

struct x509_st;
struct evp_pkey_st;

namespace travio {

struct LiberarX509 {
    void operator()(x509_st* certificado) const;
};
struct LiberarChave {
    void operator()(evp_pkey_st* chave) const;
};
using PonteiroX509 = std::unique_ptr<x509_st, LiberarX509>;
using PonteiroChave = std::unique_ptr<evp_pkey_st, LiberarChave>;

struct DadosCertificado {
    // What must outlive the key, such as the open session of the token that holds it: declared
    // first, released last.
    std::shared_ptr<const void> origem;
    PonteiroX509 certificado;
    PonteiroChave chave;
    std::vector<PonteiroX509> cadeia;
    // The key signs on a device and its private part cannot be read.
    bool chaveNoDispositivo = false;
};

// The certificate followed by the chain that came with it, in PEM.
std::string CertificadoPEM(const CertificadoDigital& certificado);

// The private key, unencrypted, as PKCS#8 PEM. It is the secret itself: wipe it with
// ApagarSegredo as soon as it has been handed over.
std::string ChavePrivadaPEM(const CertificadoDigital& certificado);

}  // namespace travio
