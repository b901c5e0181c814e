#include "platform/Pkcs12Interno.h"

// The PKCS#12 structures as RFC 7292 defines them, walked with OpenSSL's own PKCS#12 functions
// (openssl.org, PKCS12_unpack_authsafes(3), PKCS12_SAFEBAG_get0_attr(3), PKCS12_decrypt_skey(3)).

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <utility>

namespace travio {
namespace {

struct LiberarPkcs12 {
    void operator()(PKCS12* pacote) const { PKCS12_free(pacote); }
};
struct LiberarCofres {
    void operator()(STACK_OF(PKCS7) * cofres) const { sk_PKCS7_pop_free(cofres, PKCS7_free); }
};
struct LiberarBolsas {
    void operator()(STACK_OF(PKCS12_SAFEBAG) * bolsas) const {
        sk_PKCS12_SAFEBAG_pop_free(bolsas, PKCS12_SAFEBAG_free);
    }
};
struct LiberarBolsa {
    void operator()(PKCS12_SAFEBAG* bolsa) const { PKCS12_SAFEBAG_free(bolsa); }
};
struct LiberarPkcs8 {
    void operator()(PKCS8_PRIV_KEY_INFO* chave) const { PKCS8_PRIV_KEY_INFO_free(chave); }
};

// The default provider is loaded explicitly beside the legacy one, as an explicit load turns off
// the implicit one.
class Provedores {
  public:
    Provedores()
        : legado_(OSSL_PROVIDER_load(nullptr, "legacy")),
          padrao_(OSSL_PROVIDER_load(nullptr, "default")) {}
    ~Provedores() {
        if (padrao_) {
            OSSL_PROVIDER_unload(padrao_);
        }
        if (legado_) {
            OSSL_PROVIDER_unload(legado_);
        }
    }
    Provedores(const Provedores&) = delete;
    Provedores& operator=(const Provedores&) = delete;

  private:
    OSSL_PROVIDER* legado_;
    OSSL_PROVIDER* padrao_;
};

const char* Ponteiro(const SenhaPkcs12& senha) {
    return senha.nenhuma ? nullptr : senha.texto.c_str();
}

// A certificate of the file and the local key id that pairs it with its key (empty: none).
struct CertificadoLido {
    PonteiroX509 certificado;
    std::string idLocal;
};

struct Leitura {
    std::vector<CertificadoLido> certificados;
    // The file's first key bag, as it was read.
    std::string chaveDer;
    std::string idDaChave;
};

bool LerBolsas(const STACK_OF(PKCS12_SAFEBAG) * bolsas, Leitura& leitura);

// The local key id of a bag. A name or an id of a type the format does not allow spoils the
// file, as OpenSSL's own reading takes it.
bool AtributosAceitos(const PKCS12_SAFEBAG* bolsa, std::string& idLocal) {
    const ASN1_TYPE* nome = PKCS12_SAFEBAG_get0_attr(bolsa, NID_friendlyName);
    if (nome && nome->type != V_ASN1_BMPSTRING) {
        return false;
    }
    const ASN1_TYPE* id = PKCS12_SAFEBAG_get0_attr(bolsa, NID_localKeyID);
    if (id && id->type != V_ASN1_OCTET_STRING) {
        return false;
    }
    idLocal.clear();
    if (id) {
        const ASN1_OCTET_STRING* valor = id->value.octet_string;
        idLocal.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(valor)),
                       static_cast<std::size_t>(ASN1_STRING_length(valor)));
    }
    return true;
}

bool GuardarChave(const PKCS12_SAFEBAG* bolsa, std::string idLocal, Leitura& leitura) {
    unsigned char* der = nullptr;
    const int tamanho = i2d_PKCS12_SAFEBAG(bolsa, &der);
    if (tamanho <= 0) {
        return false;
    }
    leitura.chaveDer.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(tamanho));
    OPENSSL_clear_free(der, static_cast<std::size_t>(tamanho));
    leitura.idDaChave = std::move(idLocal);
    return true;
}

bool GuardarCertificado(const PKCS12_SAFEBAG* bolsa, std::string idLocal, Leitura& leitura) {
    PonteiroX509 certificado(PKCS12_SAFEBAG_get1_cert(bolsa));
    if (!certificado) {
        return false;
    }
    leitura.certificados.push_back({std::move(certificado), std::move(idLocal)});
    return true;
}

// Certificates are taken as they are; of the keys, only the first, as it was read.
bool LerBolsa(const PKCS12_SAFEBAG* bolsa, Leitura& leitura) {
    std::string idLocal;
    if (!AtributosAceitos(bolsa, idLocal)) {
        return false;
    }
    switch (PKCS12_SAFEBAG_get_nid(bolsa)) {
        case NID_keyBag:
        case NID_pkcs8ShroudedKeyBag:
            return !leitura.chaveDer.empty() || GuardarChave(bolsa, std::move(idLocal), leitura);
        case NID_certBag:
            return PKCS12_SAFEBAG_get_bag_nid(bolsa) != NID_x509Certificate ||
                   GuardarCertificado(bolsa, std::move(idLocal), leitura);
        case NID_safeContentsBag:
            return LerBolsas(PKCS12_SAFEBAG_get0_safes(bolsa), leitura);
        default:
            return true;
    }
}

bool LerBolsas(const STACK_OF(PKCS12_SAFEBAG) * bolsas, Leitura& leitura) {
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bolsas); ++i) {
        if (!LerBolsa(sk_PKCS12_SAFEBAG_value(bolsas, i), leitura)) {
            return false;
        }
    }
    return true;
}

// The file's safes: in the clear, or encrypted with the password (the certificates usually are,
// at the cost of one key derivation).
bool LerCofres(const PKCS12* pacote, const SenhaPkcs12& senha, Leitura& leitura) {
    const std::unique_ptr<STACK_OF(PKCS7), LiberarCofres> cofres(PKCS12_unpack_authsafes(pacote));
    if (!cofres) {
        return false;
    }
    for (int i = 0; i < sk_PKCS7_num(cofres.get()); ++i) {
        PKCS7* cofre = sk_PKCS7_value(cofres.get(), i);
        std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), LiberarBolsas> bolsas;
        if (PKCS7_type_is_data(cofre)) {
            bolsas.reset(PKCS12_unpack_p7data(cofre));
        } else if (PKCS7_type_is_encrypted(cofre)) {
            bolsas.reset(PKCS12_unpack_p7encdata(cofre, Ponteiro(senha), -1));
        } else {
            continue;
        }
        if (!bolsas || !LerBolsas(bolsas.get(), leitura)) {
            return false;
        }
    }
    return true;
}

// A file that holds no MAC, or whose MAC the password passed, needs no other check.
bool MacConfere(PKCS12* pacote, const SenhaPkcs12& senha) {
    return !PKCS12_mac_present(pacote) || PKCS12_verify_mac(pacote, Ponteiro(senha), -1) == 1;
}

// The safes, read with the password. When they do not open, the MAC tells a wrong password
// from an algorithm of the legacy provider.
std::optional<Leitura> LerConteudo(PKCS12* pacote, const SenhaPkcs12& senha, bool& macConferido) {
    Leitura leitura;
    if (LerCofres(pacote, senha, leitura)) {
        return leitura;
    }
    if (!macConferido && !MacConfere(pacote, senha)) {
        return std::nullopt;
    }
    macConferido = true;
    CarregarProvedorLegado();
    leitura = Leitura{};
    if (LerCofres(pacote, senha, leitura)) {
        return leitura;
    }
    return std::nullopt;
}

// The password the file's MAC accepts when it is empty: PKCS#12 tells none from an empty one,
// and the MAC says which the file was made with.
std::optional<SenhaPkcs12> SenhaVaziaAceita(PKCS12* pacote) {
    if (!PKCS12_mac_present(pacote)) {
        return SenhaPkcs12{"", true};
    }
    if (PKCS12_verify_mac(pacote, nullptr, 0) == 1) {
        return SenhaPkcs12{"", true};
    }
    if (PKCS12_verify_mac(pacote, "", 0) == 1) {
        return SenhaPkcs12{"", false};
    }
    return std::nullopt;
}

std::unique_ptr<PKCS12, LiberarPkcs12> Pacote(const std::string& der) {
    if (!std::in_range<long>(der.size())) {
        return nullptr;
    }
    const auto* inicio = reinterpret_cast<const unsigned char*>(der.data());
    return std::unique_ptr<PKCS12, LiberarPkcs12>(
        d2i_PKCS12(nullptr, &inicio, static_cast<long>(der.size())));
}

PonteiroChave DecifrarBolsa(const std::string& der, const SenhaPkcs12& senha) {
    const auto* inicio = reinterpret_cast<const unsigned char*>(der.data());
    const std::unique_ptr<PKCS12_SAFEBAG, LiberarBolsa> bolsa(
        d2i_PKCS12_SAFEBAG(nullptr, &inicio, static_cast<long>(der.size())));
    if (!bolsa) {
        return nullptr;
    }
    if (PKCS12_SAFEBAG_get_nid(bolsa.get()) == NID_keyBag) {
        return PonteiroChave(EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bolsa.get())));
    }
    // Freeing the decrypted key info wipes it.
    const std::unique_ptr<PKCS8_PRIV_KEY_INFO, LiberarPkcs8> aberta(
        PKCS12_decrypt_skey(bolsa.get(), Ponteiro(senha), -1));
    return aberta ? PonteiroChave(EVP_PKCS82PKEY(aberta.get())) : nullptr;
}

bool DaChave(X509* certificado, EVP_PKEY* chave) {
    ERR_set_mark();
    const bool pertence = X509_check_private_key(certificado, chave) == 1;
    ERR_pop_to_mark();
    return pertence;
}

PonteiroX509 OutraReferencia(X509* certificado) {
    X509_up_ref(certificado);
    return PonteiroX509(certificado);
}

ConteudoPkcs12 Separar(std::vector<CertificadoLido>& certificados, std::size_t daChave) {
    ConteudoPkcs12 conteudo;
    for (std::size_t i = 0; i < certificados.size(); ++i) {
        if (i == daChave) {
            conteudo.certificado = std::move(certificados[i].certificado);
        } else {
            conteudo.cadeia.push_back(std::move(certificados[i].certificado));
        }
    }
    return conteudo;
}

// Without a local key id that names one of the certificates, the key itself tells which is its
// own, as OpenSSL pairs them: it is decrypted now.
std::optional<ConteudoPkcs12> EmparelharPelaChave(Leitura& leitura, const SenhaPkcs12& senha,
                                                  const std::string& macPendente) {
    PonteiroChave chave =
        ChaveCifradaPkcs12(std::move(leitura.chaveDer), senha, nullptr, macPendente).Decifrar();
    if (!chave) {
        return std::nullopt;
    }
    const auto& certificados = leitura.certificados;
    const auto daChave = std::find_if(certificados.begin(), certificados.end(), [&](const auto& c) {
        return DaChave(c.certificado.get(), chave.get());
    });
    if (daChave == certificados.end()) {
        return std::nullopt;
    }
    ConteudoPkcs12 conteudo =
        Separar(leitura.certificados, static_cast<std::size_t>(daChave - certificados.begin()));
    conteudo.aberta = std::move(chave);
    return conteudo;
}

// `macPendente`: the file, when its MAC is still to be checked.
std::optional<ConteudoPkcs12> Emparelhar(Leitura& leitura, const SenhaPkcs12& senha,
                                         const std::string& macPendente) {
    const auto& certificados = leitura.certificados;
    const auto pelaId = std::find_if(certificados.begin(), certificados.end(), [&](const auto& c) {
        return !leitura.idDaChave.empty() && c.idLocal == leitura.idDaChave;
    });
    if (pelaId == certificados.end()) {
        return EmparelharPelaChave(leitura, senha, macPendente);
    }
    ConteudoPkcs12 conteudo =
        Separar(leitura.certificados, static_cast<std::size_t>(pelaId - certificados.begin()));
    conteudo.cifrada = std::make_unique<ChaveCifradaPkcs12>(
        std::move(leitura.chaveDer), senha, OutraReferencia(conteudo.certificado.get()),
        macPendente);
    return conteudo;
}

}  // namespace

void CarregarProvedorLegado() {
    static const Provedores provedores;
}

ChaveCifradaPkcs12::ChaveCifradaPkcs12(std::string bolsaDer, const SenhaPkcs12& senha,
                                       PonteiroX509 certificado, std::string arquivoDer)
    : bolsaDer_(std::move(bolsaDer)),
      senha_(senha),
      certificado_(std::move(certificado)),
      arquivoDer_(std::move(arquivoDer)) {}

ChaveCifradaPkcs12::~ChaveCifradaPkcs12() {
    ApagarSegredo(bolsaDer_);
}

PonteiroChave ChaveCifradaPkcs12::Decifrar() const {
    if (!arquivoDer_.empty()) {
        const auto pacote = Pacote(arquivoDer_);
        const bool confere = pacote && MacConfere(pacote.get(), senha_);
        ERR_clear_error();
        if (!confere) {
            return nullptr;
        }
    }
    PonteiroChave chave = DecifrarBolsa(bolsaDer_, senha_);
    if (!chave) {
        CarregarProvedorLegado();
        chave = DecifrarBolsa(bolsaDer_, senha_);
    }
    if (chave && certificado_ && !DaChave(certificado_.get(), chave.get())) {
        chave.reset();
    }
    ERR_clear_error();
    return chave;
}

// An empty password is checked against the MAC first, to tell none from an empty one. Another
// one is checked when the key is taken: a file whose key is never used costs the derivation of
// its certificates' safe only, and a wrong password fails that decryption as it fails the MAC.
std::optional<ConteudoPkcs12> LerPkcs12(const std::string& der, const std::string& senha) {
    const auto pacote = Pacote(der);
    if (!pacote) {
        ERR_clear_error();
        return std::nullopt;
    }
    const std::optional<SenhaPkcs12> aceita =
        senha.empty() ? SenhaVaziaAceita(pacote.get()) : SenhaPkcs12{senha, false};
    bool macConferido = senha.empty() || !PKCS12_mac_present(pacote.get());
    std::optional<Leitura> leitura =
        aceita ? LerConteudo(pacote.get(), *aceita, macConferido) : std::nullopt;
    ERR_clear_error();
    if (!leitura || leitura->chaveDer.empty() || leitura->certificados.empty()) {
        return std::nullopt;
    }
    return Emparelhar(*leitura, *aceita, macConferido ? std::string() : der);
}

}  // namespace travio
