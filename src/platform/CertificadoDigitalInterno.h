#pragma once

// For the platform layer only: the handles of a certificate of the store, for the signer, and the
// certificate and key as PEM text in memory, for a TLS client that must never find them on disk.

#include <memory>
#include <mutex>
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

class ChaveCifradaPkcs12;  // platform/Pkcs12Interno.h

// The private key of a certificate: at hand, or still encrypted as its PKCS#12 file keeps it.
// Decrypting costs a key derivation, so a store reads every file but pays it only for the key
// that is used.
class ChavePrivada {
  public:
    ChavePrivada();
    ~ChavePrivada();
    ChavePrivada(const ChavePrivada&) = delete;
    ChavePrivada& operator=(const ChavePrivada&) = delete;

    void Definir(PonteiroChave aberta);
    void DefinirCifrada(std::unique_ptr<ChaveCifradaPkcs12> cifrada);

    // Whether the key opens; an encrypted one is decrypted at the first question, once.
    bool Disponivel() const;
    // The key, for the library calls that use it; Erro when it does not open.
    evp_pkey_st* Obter() const;

  private:
    void Decifrar() const;

    mutable std::once_flag decifrada_;
    mutable PonteiroChave chave_;
    mutable std::unique_ptr<ChaveCifradaPkcs12> cifrada_;
};

struct DadosCertificado {
    // What must outlive the key, such as the open session of the token that holds it: declared
    // first, released last.
    std::shared_ptr<const void> origem;
    PonteiroX509 certificado;
    ChavePrivada chave;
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
