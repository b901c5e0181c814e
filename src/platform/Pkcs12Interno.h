#pragma once

// For the platform layer only: a PKCS#12 file read for its certificates, with its private key
// left encrypted until it is used.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CertificadoDigitalInterno.h"
#include "platform/Segredo.h"

namespace travio {

// A1 certificates as issued are often protected with algorithms that OpenSSL 3 keeps in its
// legacy provider. Loading it costs every run, so it comes in only for a file that needs it.
void CarregarProvedorLegado();

// The password of a PKCS#12 file as the format tells none from an empty one. Each copy is wiped
// when it goes.
struct SenhaPkcs12 {
    SenhaPkcs12(const std::string& texto, bool nenhuma) : texto(texto), nenhuma(nenhuma) {}
    SenhaPkcs12(const SenhaPkcs12&) = default;
    SenhaPkcs12& operator=(const SenhaPkcs12&) = default;
    ~SenhaPkcs12() { ApagarSegredo(texto); }

    std::string texto;
    bool nenhuma;
};

// A key bag of a PKCS#12 file, as it was read, and the password that opens it.
class ChaveCifradaPkcs12 {
  public:
    // `certificado`, when given, is the one the key must belong to; `arquivoDer`, when given, is
    // the whole file, whose MAC is checked before the key is taken from it.
    ChaveCifradaPkcs12(std::string bolsaDer, const SenhaPkcs12& senha, PonteiroX509 certificado,
                       std::string arquivoDer);
    ChaveCifradaPkcs12(const ChaveCifradaPkcs12&) = delete;
    ChaveCifradaPkcs12& operator=(const ChaveCifradaPkcs12&) = delete;
    // A key bag may hold the key in the clear: wiped as the password is.
    ~ChaveCifradaPkcs12();

    // The key; nullptr when the file's MAC does not verify, the bag does not decrypt or the key
    // is not its certificate's.
    PonteiroChave Decifrar() const;

  private:
    std::string bolsaDer_;
    SenhaPkcs12 senha_;
    PonteiroX509 certificado_;
    std::string arquivoDer_;
};

// What a PKCS#12 file holds: the certificate of its key, the other certificates in the file's
// order, and the key, still encrypted when the file pairs it with its certificate by their local
// key id.
struct ConteudoPkcs12 {
    PonteiroX509 certificado;
    std::vector<PonteiroX509> cadeia;
    std::unique_ptr<ChaveCifradaPkcs12> cifrada;
    PonteiroChave aberta;
};

// None when the password does not open the file, it is not PKCS#12, or it holds no key with
// its certificate.
std::optional<ConteudoPkcs12> LerPkcs12(const std::string& der, const std::string& senha);

}  // namespace travio
