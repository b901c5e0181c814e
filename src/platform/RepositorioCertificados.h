#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace travio {

struct AcessoToken;

// The library's handles of one certificate; only the platform layer sees inside it
// (platform/CertificadoDigitalInterno.h).
struct DadosCertificado;

// One certificate of the store with its private key and the chain that came with it.
class CertificadoDigital {
  public:
    CertificadoDigital(std::string arquivo, std::unique_ptr<DadosCertificado> dados);
    ~CertificadoDigital();
    CertificadoDigital(const CertificadoDigital&) = delete;
    CertificadoDigital& operator=(const CertificadoDigital&) = delete;

    const std::string& Arquivo() const { return arquivo_; }
    // Upper-case hexadecimal without leading zeros.
    const std::string& NumeroSerie() const { return numeroSerie_; }
    // The subject in its one-line text form.
    const std::string& Sujeito() const { return sujeito_; }
    std::time_t Validade() const { return validade_; }
    // The holder's CNPJ (14 characters) or CPF (11 digits): the ICP-Brasil fields of the
    // subjectAltName (2.16.76.1.3.3 for a company, 2.16.76.1.3.1 for a person), else the text
    // after the last colon of the subject's CN ("NAME:CNPJ"); empty when neither says.
    const std::string& DocumentoTitular() const { return documentoTitular_; }

    // Whether its private key opens. A PKCS#12 file's key stays encrypted until this question or
    // its first use, as decrypting it costs a key derivation.
    bool ChaveDisponivel() const;

    // The certificate in DER form, Base64-encoded on one line.
    std::string CertificadoBase64() const;

    const DadosCertificado& Dados() const { return *dados_; }

  private:
    std::string arquivo_;
    std::unique_ptr<DadosCertificado> dados_;
    std::string numeroSerie_;
    std::string sujeito_;
    std::time_t validade_ = 0;
    std::string documentoTitular_;
};

// The certificate store: a folder of PKCS#12 files ("*.pfx", "*.p12") opened with one password,
// and of PEM pairs "NAME.crt" + "NAME.key". Files are taken in name order; a file that cannot
// be opened is skipped. A "*.key" in the clear that the group or others can read makes the
// whole store refused (Erro, with the chmod that closes it). A PKCS#12 file is read for its
// certificates; its key is decrypted only when it is needed (CertificadoDigital::ChaveDisponivel).
class RepositorioCertificados {
  public:
    // Opening a PKCS#12 file costs its key derivations: with `basta`, the files after the first
    // certificate it accepts whose key opens are left unopened.
    using Criterio = std::function<bool(const CertificadoDigital&)>;
    RepositorioCertificados(const std::string& pasta, const std::string& senha,
                            const Criterio& basta = nullptr);
    // The certificates of a PKCS#11 token whose private key lives on it.
    explicit RepositorioCertificados(const AcessoToken& token);

    const std::vector<std::shared_ptr<const CertificadoDigital>>& Certificados() const {
        return certificados_;
    }
    // Names of the files that could not be opened, for diagnostics; never their passwords. A
    // PKCS#12 file whose key alone does not open is listed once `basta` took it: before, its key
    // is not tried.
    const std::vector<std::string>& Ignorados() const { return ignorados_; }

  private:
    std::vector<std::shared_ptr<const CertificadoDigital>> certificados_;
    std::vector<std::string> ignorados_;
};

// Upper-case hexadecimal without blanks and leading zeros, as serial numbers are compared.
std::string NormalizarNumeroSerie(const std::string& numero);

}  // namespace travio
