#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace travio {

struct LiberarX509 {
    void operator()(X509* x) const { X509_free(x); }
};
struct LiberarChave {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PonteiroX509 = std::unique_ptr<X509, LiberarX509>;
using PonteiroChave = std::unique_ptr<EVP_PKEY, LiberarChave>;

// One certificate of the store with its private key and the chain that came with it.
class CertificadoDigital {
public:
    CertificadoDigital(std::string arquivo, PonteiroX509 certificado, PonteiroChave chave,
                       std::vector<PonteiroX509> cadeia);

    const std::string& Arquivo() const { return arquivo_; }
    // Upper-case hexadecimal without leading zeros.
    const std::string& NumeroSerie() const { return numeroSerie_; }
    // The subject in its one-line text form.
    const std::string& Sujeito() const { return sujeito_; }
    std::time_t Validade() const { return validade_; }

    X509* Certificado() const { return certificado_.get(); }
    EVP_PKEY* Chave() const { return chave_.get(); }
    const std::vector<PonteiroX509>& Cadeia() const { return cadeia_; }

    // The certificate in DER form, Base64-encoded on one line.
    std::string CertificadoBase64() const;

private:
    std::string arquivo_;
    PonteiroX509 certificado_;
    PonteiroChave chave_;
    std::vector<PonteiroX509> cadeia_;
    std::string numeroSerie_;
    std::string sujeito_;
    std::time_t validade_ = 0;
};

// The certificate store: a folder of PKCS#12 files ("*.pfx", "*.p12") opened with one password,
// and of PEM pairs "NAME.crt" + "NAME.key". Files are taken in name order; a file that cannot
// be opened is skipped.
class RepositorioCertificados {
public:
    RepositorioCertificados(const std::string& pasta, const std::string& senha);

    const std::vector<std::shared_ptr<const CertificadoDigital>>& Certificados() const {
        return certificados_;
    }
    // Names of the files that could not be opened, for diagnostics; never their passwords.
    const std::vector<std::string>& Ignorados() const { return ignorados_; }

private:
    std::vector<std::shared_ptr<const CertificadoDigital>> certificados_;
    std::vector<std::string> ignorados_;
};

// Upper-case hexadecimal without blanks and leading zeros, as serial numbers are compared.
std::string NormalizarNumeroSerie(const std::string& numero);

}  // namespace travio
