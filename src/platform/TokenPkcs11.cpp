#include "platform/TokenPkcs11.h"

#include <libp11.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <utility>

#include "platform/Arquivos.h"
#include "platform/CertificadoDigitalInterno.h"
#include "platform/Erro.h"
#include "platform/RepositorioCertificados.h"
#include "platform/Texto.h"

namespace travio {
namespace {

// PKCS#11 return values (the standard's CKR_ codes) that libp11 passes on as error reasons.
constexpr int kPinIncorreto = 0xA0;
constexpr int kPinBloqueado = 0xA4;

// The module loaded and its slots enumerated; keys taken from it stay usable while it lives.
class SessaoModulo {
  public:
    explicit SessaoModulo(const std::string& modulo) : contexto_(PKCS11_CTX_new()) {
        if (!contexto_) {
            throw Erro("Modulo PKCS#11 nao pode ser iniciado: " + modulo);
        }
        if (PKCS11_CTX_load(contexto_, modulo.c_str()) != 0) {
            ERR_clear_error();
            PKCS11_CTX_free(contexto_);
            throw Erro("Modulo PKCS#11 nao pode ser carregado: " + modulo);
        }
        if (PKCS11_enumerate_slots(contexto_, &slots_, &quantidade_) != 0) {
            ERR_clear_error();
            slots_ = nullptr;
            quantidade_ = 0;
        }
    }
    ~SessaoModulo() {
        if (slots_) {
            PKCS11_release_all_slots(contexto_, slots_, quantidade_);
        }
        PKCS11_CTX_unload(contexto_);
        PKCS11_CTX_free(contexto_);
    }
    SessaoModulo(const SessaoModulo&) = delete;
    SessaoModulo& operator=(const SessaoModulo&) = delete;

    std::vector<PKCS11_SLOT*> SlotsComToken() const {
        std::vector<PKCS11_SLOT*> comToken;
        for (unsigned int i = 0; i < quantidade_; ++i) {
            if (slots_[i].token && slots_[i].token->initialized) {
                comToken.push_back(&slots_[i]);
            }
        }
        return comToken;
    }

  private:
    PKCS11_CTX* contexto_;
    PKCS11_SLOT* slots_ = nullptr;
    unsigned int quantidade_ = 0;
};

std::string Rotulo(const PKCS11_SLOT* slot) {
    return Aparar(slot->token->label ? slot->token->label : "");
}

std::string Serie(const PKCS11_SLOT* slot) {
    return Aparar(slot->token->serialnr ? slot->token->serialnr : "");
}

std::string Presentes(const std::vector<PKCS11_SLOT*>& slots) {
    std::string nomes;
    for (const PKCS11_SLOT* slot : slots) {
        nomes += (nomes.empty() ? "" : ", ") + Rotulo(slot) + " (serie " + Serie(slot) + ")";
    }
    return nomes.empty() ? "nenhum" : nomes;
}

// Slot numbers change between modules and readers: a token is known by its label or serial.
PKCS11_SLOT* EscolherToken(const SessaoModulo& sessao, const AcessoToken& acesso) {
    const std::vector<PKCS11_SLOT*> slots = sessao.SlotsComToken();
    const std::string procurado = Aparar(acesso.token);
    if (procurado.empty()) {
        if (slots.size() == 1) {
            return slots.front();
        }
        if (slots.empty()) {
            throw Erro("Nenhum token presente no modulo PKCS#11 " + acesso.modulo);
        }
        throw Erro("Mais de um token presente no modulo PKCS#11 (" + Presentes(slots) +
                   "); informe qual em [Certificado] Token");
    }
    for (PKCS11_SLOT* slot : slots) {
        if (Rotulo(slot) == procurado || Serie(slot) == procurado) {
            return slot;
        }
    }
    throw Erro("Token " + procurado +
               " nao encontrado no modulo PKCS#11 (presentes: " + Presentes(slots) + ")");
}

// The reason of the last PKCS#11 failure, when the module gave one.
int MotivoPkcs11() {
    int motivo = 0;
    while (const unsigned long codigo = ERR_get_error()) {
        if (ERR_GET_LIB(codigo) == ERR_get_CKR_code()) {
            motivo = ERR_GET_REASON(codigo);
        }
    }
    return motivo;
}

// One attempt only: a token locks itself after a few wrong PINs.
void Entrar(PKCS11_SLOT* slot, const std::string& pin) {
    const std::string nome = Rotulo(slot);
    if (!slot->token->loginRequired) {
        return;
    }
    if (pin.empty()) {
        throw Erro("PIN do token " + nome + " nao informado em [Certificado] PIN");
    }
    if (slot->token->userPinLocked) {
        throw Erro("PIN do token " + nome + " bloqueado");
    }
    ERR_clear_error();
    if (PKCS11_open_session(slot, 0) != 0 || PKCS11_login(slot, 0, pin.c_str()) != 0) {
        const int motivo = MotivoPkcs11();
        if (motivo == kPinIncorreto) {
            throw Erro("PIN incorreto para o token " + nome +
                       "; nenhuma nova tentativa foi feita (o token bloqueia apos algumas)");
        }
        if (motivo == kPinBloqueado) {
            throw Erro("PIN do token " + nome + " bloqueado");
        }
        throw Erro("Falha ao entrar no token " + nome + " (PKCS#11 " + std::to_string(motivo) +
                   ")");
    }
}

std::string Descrever(const PKCS11_CERT& certificado) {
    return certificado.label && *certificado.label ? std::string(certificado.label)
                                                   : std::string("certificado sem rotulo");
}

}  // namespace

std::vector<std::shared_ptr<const CertificadoDigital>> CertificadosDoToken(
    const AcessoToken& acesso, std::vector<std::string>& ignorados) {
    if (!ArquivoExiste(acesso.modulo)) {
        throw Erro("Modulo PKCS#11 nao encontrado: " + acesso.modulo);
    }
    auto sessao = std::make_shared<SessaoModulo>(acesso.modulo);
    PKCS11_SLOT* slot = EscolherToken(*sessao, acesso);
    Entrar(slot, acesso.pin);

    PKCS11_CERT* lista = nullptr;
    unsigned int quantidade = 0;
    if (PKCS11_enumerate_certs(slot->token, &lista, &quantidade) != 0) {
        ERR_clear_error();
        throw Erro("Certificados do token " + Rotulo(slot) + " nao puderam ser lidos");
    }
    std::vector<std::shared_ptr<const CertificadoDigital>> certificados;
    const std::string origem = "token " + Rotulo(slot);
    for (unsigned int i = 0; i < quantidade; ++i) {
        PKCS11_CERT& certificado = lista[i];
        PKCS11_KEY* chave = certificado.x509 ? PKCS11_find_key(&certificado) : nullptr;
        EVP_PKEY* privada = chave ? PKCS11_get_private_key(chave) : nullptr;
        ERR_clear_error();
        if (!privada) {
            ignorados.push_back(Descrever(certificado));
            continue;
        }
        auto dados = std::make_unique<DadosCertificado>();
        dados->origem = sessao;
        dados->chave.Definir(PonteiroChave(privada));
        X509_up_ref(certificado.x509);
        dados->certificado.reset(certificado.x509);
        dados->chaveNoDispositivo = true;
        certificados.push_back(std::make_shared<CertificadoDigital>(
            origem + ": " + Descrever(certificado), std::move(dados)));
    }
    return certificados;
}

}  // namespace travio
