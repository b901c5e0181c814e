#include "platform/CertificadoDigitalInterno.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <stdexcept>
#include <utility>

#include "platform/Erro.h"
#include "platform/Pkcs12Interno.h"

namespace travio {
namespace {

struct LiberarBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using PonteiroBio = std::unique_ptr<BIO, LiberarBio>;

// The bytes written to a memory BIO; wiped inside the BIO before it is freed.
std::string TextoDoBio(BIO* bio) {
    char* dados = nullptr;
    long tamanho = BIO_get_mem_data(bio, &dados);
    std::string texto = tamanho > 0 ? std::string(dados, static_cast<size_t>(tamanho)) : "";
    if (tamanho > 0) {
        OPENSSL_cleanse(dados, static_cast<size_t>(tamanho));
    }
    return texto;
}

PonteiroBio NovoBio() {
    PonteiroBio bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        throw std::runtime_error("BIO_new");
    }
    return bio;
}

}  // namespace

void LiberarX509::operator()(x509_st* certificado) const {
    X509_free(certificado);
}

void LiberarChave::operator()(evp_pkey_st* chave) const {
    EVP_PKEY_free(chave);
}

ChavePrivada::ChavePrivada() = default;
ChavePrivada::~ChavePrivada() = default;

void ChavePrivada::Definir(PonteiroChave aberta) {
    chave_ = std::move(aberta);
}

void ChavePrivada::DefinirCifrada(std::unique_ptr<ChaveCifradaPkcs12> cifrada) {
    cifrada_ = std::move(cifrada);
}

void ChavePrivada::Decifrar() const {
    std::call_once(decifrada_, [this] {
        if (cifrada_) {
            chave_ = cifrada_->Decifrar();
            // What decrypts it, the password among it, is not kept once it has served.
            cifrada_.reset();
        }
    });
}

bool ChavePrivada::Disponivel() const {
    Decifrar();
    return chave_ != nullptr;
}

evp_pkey_st* ChavePrivada::Obter() const {
    if (!Disponivel()) {
        throw Erro("Chave privada do certificado nao pode ser aberta com a senha");
    }
    return chave_.get();
}

std::string CertificadoPEM(const CertificadoDigital& certificado) {
    PonteiroBio bio = NovoBio();
    bool escrito = PEM_write_bio_X509(bio.get(), certificado.Dados().certificado.get()) == 1;
    for (const auto& outro : certificado.Dados().cadeia) {
        escrito = escrito && PEM_write_bio_X509(bio.get(), outro.get()) == 1;
    }
    if (!escrito) {
        throw std::runtime_error("certificado nao pode ser convertido para PEM: " +
                                 certificado.Arquivo());
    }
    return TextoDoBio(bio.get());
}

std::string ChavePrivadaPEM(const CertificadoDigital& certificado) {
    PonteiroBio bio = NovoBio();
    if (PEM_write_bio_PrivateKey(bio.get(), certificado.Dados().chave.Obter(), nullptr, nullptr, 0,
                                 nullptr, nullptr) != 1) {
        throw std::runtime_error("chave privada nao pode ser convertida para PEM: " +
                                 certificado.Arquivo());
    }
    return TextoDoBio(bio.get());
}

}  // namespace travio
