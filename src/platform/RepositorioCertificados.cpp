#include "platform/RepositorioCertificados.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/Arquivos.h"
#include "platform/CertificadoDigitalInterno.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/LeituraLimitada.h"
#include "platform/Pkcs12Interno.h"
#include "platform/Texto.h"
#include "platform/TokenPkcs11.h"

namespace travio {
namespace fs = std::filesystem;

namespace {

struct LiberarBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
using PonteiroBio = std::unique_ptr<BIO, LiberarBio>;

// A certificate with its key and chain takes a few kilobytes; a larger file of the store is not
// one, and reading it whole would cost its size in memory and time.
constexpr std::size_t kTamanhoMaximoArquivo = 1024u * 1024u;

// The file's content, or none when it is larger than any certificate file can be.
std::optional<std::string> LerArquivoDoRepositorio(const std::string& caminho) {
    return LerArquivoLimitado(caminho, kTamanhoMaximoArquivo);
}

PonteiroBio BioDoTexto(const std::string& texto) {
    if (!std::in_range<int>(texto.size())) {
        return nullptr;
    }
    return PonteiroBio(BIO_new_mem_buf(texto.data(), static_cast<int>(texto.size())));
}

std::string TextoDoBio(BIO* bio) {
    char* dados = nullptr;
    long tamanho = BIO_get_mem_data(bio, &dados);
    return tamanho > 0 ? std::string(dados, static_cast<size_t>(tamanho)) : std::string();
}

std::string SerialHexadecimal(X509* certificado) {
    std::unique_ptr<BIGNUM, decltype(&BN_free)> numero(
        ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificado), nullptr), BN_free);
    if (!numero) {
        return std::string();
    }
    char* hex = BN_bn2hex(numero.get());
    std::string texto = hex ? hex : "";
    OPENSSL_free(hex);
    return NormalizarNumeroSerie(texto);
}

std::string SujeitoEmUmaLinha(X509* certificado) {
    PonteiroBio bio(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificado), 0,
                       XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    return TextoDoBio(bio.get());
}

// The text of an otherName value: the certification authorities write these fields as an
// octet string or as one of the character strings.
std::string TextoDoOutroNome(const ASN1_TYPE* valor) {
    if (valor == nullptr) {
        return std::string();
    }
    switch (valor->type) {
        case V_ASN1_OCTET_STRING:
        case V_ASN1_PRINTABLESTRING:
        case V_ASN1_UTF8STRING:
        case V_ASN1_IA5STRING: {
            const ASN1_STRING* texto = valor->value.asn1_string;
            return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(texto)),
                               static_cast<size_t>(ASN1_STRING_length(texto)));
        }
        default:
            return std::string();
    }
}

struct LiberarNomesGerais {
    void operator()(GENERAL_NAMES* nomes) const { GENERAL_NAMES_free(nomes); }
};

// ICP-Brasil (DOC-ICP-04, certificate profiles): OID 2.16.76.1.3.3 holds the company's CNPJ;
// 2.16.76.1.3.1 holds a person's birth date (8 digits) followed by the CPF (11 digits).
std::string DocumentoDoNomeAlternativo(X509* certificado) {
    std::unique_ptr<GENERAL_NAMES, LiberarNomesGerais> nomes(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificado, NID_subject_alt_name, nullptr, nullptr)));
    if (!nomes) {
        return std::string();
    }
    std::string cpf;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes.get()); ++i) {
        const GENERAL_NAME* nome = sk_GENERAL_NAME_value(nomes.get(), i);
        if (nome->type != GEN_OTHERNAME) {
            continue;
        }
        char oid[64];
        OBJ_obj2txt(oid, sizeof oid, nome->d.otherName->type_id, 1);
        const std::string valor = Aparar(TextoDoOutroNome(nome->d.otherName->value));
        if (std::string_view(oid) == "2.16.76.1.3.3" && valor.size() == 14) {
            return Maiusculas(valor);
        }
        if (std::string_view(oid) == "2.16.76.1.3.1" && valor.size() >= 19) {
            cpf = valor.substr(8, 11);
        }
    }
    return cpf;
}

std::string DocumentoDoSujeito(X509* certificado) {
    const X509_NAME* sujeito = X509_get_subject_name(certificado);
    const int posicao = X509_NAME_get_index_by_NID(sujeito, NID_commonName, -1);
    if (posicao < 0) {
        return std::string();
    }
    const ASN1_STRING* dado = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(sujeito, posicao));
    const std::string cn(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dado)),
                         static_cast<size_t>(ASN1_STRING_length(dado)));
    const auto doisPontos = cn.rfind(':');
    if (doisPontos == std::string::npos) {
        return std::string();
    }
    const std::string documento = Maiusculas(Aparar(cn.substr(doisPontos + 1)));
    return documento.size() == 14 || documento.size() == 11 ? documento : std::string();
}

std::string DocumentoDoTitular(X509* certificado) {
    std::string documento = DocumentoDoNomeAlternativo(certificado);
    return documento.empty() ? DocumentoDoSujeito(certificado) : documento;
}

std::time_t ValidadeDe(X509* certificado) {
    std::tm t{};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(certificado), &t) != 1) {
        return 0;
    }
    return timegm(&t);
}

// A wrong password shows in the MAC; any other failure may be an algorithm of the legacy
// provider.
bool FalhaDeAlgoritmo() {
    bool senhaErrada = false;
    while (const unsigned long codigo = ERR_get_error()) {
        senhaErrada = senhaErrada || (ERR_GET_LIB(codigo) == ERR_LIB_PKCS12 &&
                                      ERR_GET_REASON(codigo) == PKCS12_R_MAC_VERIFY_FAILURE);
    }
    return !senhaErrada;
}

int SenhaDoArquivo(char* buffer, int tamanho, int, void* senha) {
    const auto* texto = static_cast<const std::string*>(senha);
    int n = std::min<int>(tamanho, static_cast<int>(texto->size()));
    std::copy_n(texto->data(), n, buffer);
    return n;
}

// Wipes the text it watches when the scope ends, however it ends.
class SegredoApagadoAoSair {
  public:
    explicit SegredoApagadoAoSair(std::optional<std::string>& texto) : texto_(texto) {}
    ~SegredoApagadoAoSair() {
        if (texto_) {
            ApagarSegredo(*texto_);
        }
    }
    SegredoApagadoAoSair(const SegredoApagadoAoSair&) = delete;
    SegredoApagadoAoSair& operator=(const SegredoApagadoAoSair&) = delete;

  private:
    std::optional<std::string>& texto_;
};

// The certificates are read now; the key only when it is first needed (platform/Pkcs12Interno.h).
std::shared_ptr<const CertificadoDigital> AbrirPkcs12(const std::string& caminho,
                                                      const std::string& senha) {
    const std::optional<std::string> conteudo = LerArquivoDoRepositorio(caminho);
    std::optional<ConteudoPkcs12> lido = conteudo ? LerPkcs12(*conteudo, senha) : std::nullopt;
    if (!lido) {
        return nullptr;
    }
    auto dados = std::make_unique<DadosCertificado>();
    dados->certificado = std::move(lido->certificado);
    dados->cadeia = std::move(lido->cadeia);
    if (lido->cifrada) {
        dados->chave.DefinirCifrada(std::move(lido->cifrada));
    } else {
        dados->chave.Definir(std::move(lido->aberta));
    }
    return std::make_shared<CertificadoDigital>(caminho, std::move(dados));
}

std::shared_ptr<const CertificadoDigital> AbrirParPem(const std::string& caminhoCrt,
                                                      const std::string& caminhoChave,
                                                      const std::string& senha) {
    const std::optional<std::string> crt = LerArquivoDoRepositorio(caminhoCrt);
    std::optional<std::string> key = crt ? LerArquivoDoRepositorio(caminhoChave) : std::nullopt;
    // The key file may hold the key in the clear: its text goes once the key is parsed.
    const SegredoApagadoAoSair apagarChave(key);
    PonteiroBio bioCrt = crt ? BioDoTexto(*crt) : nullptr;
    PonteiroBio bioChave = key ? BioDoTexto(*key) : nullptr;
    if (!bioCrt || !bioChave) {
        return nullptr;
    }
    auto dados = std::make_unique<DadosCertificado>();
    dados->certificado.reset(PEM_read_bio_X509(bioCrt.get(), nullptr, nullptr, nullptr));
    std::string senhaCopia = senha;
    PonteiroChave chave(
        PEM_read_bio_PrivateKey(bioChave.get(), nullptr, SenhaDoArquivo, &senhaCopia));
    if (!chave && FalhaDeAlgoritmo()) {
        CarregarProvedorLegado();
        BIO_reset(bioChave.get());
        chave.reset(PEM_read_bio_PrivateKey(bioChave.get(), nullptr, SenhaDoArquivo, &senhaCopia));
    }
    ApagarSegredo(senhaCopia);
    if (!dados->certificado || !chave ||
        X509_check_private_key(dados->certificado.get(), chave.get()) != 1) {
        return nullptr;
    }
    dados->chave.Definir(std::move(chave));
    while (X509* proximo = PEM_read_bio_X509(bioCrt.get(), nullptr, nullptr, nullptr)) {
        dados->cadeia.emplace_back(proximo);
    }
    return std::make_shared<CertificadoDigital>(caminhoCrt, std::move(dados));
}

bool TerminaCom(const std::string& nome, const std::string& extensao) {
    return nome.size() >= extensao.size() &&
           Maiusculas(nome.substr(nome.size() - extensao.size())) == Maiusculas(extensao);
}

// A PEM key in the clear, as opposed to one encrypted with a password (PKCS#8 or the older
// OpenSSL form).
bool ChaveSemSenha(const std::string& texto) {
    return texto.find("PRIVATE KEY-----") != std::string::npos &&
           texto.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") == std::string::npos &&
           texto.find("Proc-Type: 4,ENCRYPTED") == std::string::npos;
}

// Whether a user other than the owner can read the file: its group or other bits allow
// reading and the folder lets that same class in.
bool LegivelPorOutros(const std::string& pasta, const std::string& caminho) {
    struct stat dePasta {};
    struct stat doArquivo {};
    if (::stat(pasta.c_str(), &dePasta) != 0 || ::stat(caminho.c_str(), &doArquivo) != 0) {
        return false;
    }
    const bool grupo = (doArquivo.st_mode & S_IRGRP) != 0 && (dePasta.st_mode & S_IXGRP) != 0;
    const bool outros = (doArquivo.st_mode & S_IROTH) != 0 && (dePasta.st_mode & S_IXOTH) != 0;
    return grupo || outros;
}

// A key in the clear that others may read is no longer the owner's secret: the store is refused
// until it is closed, whichever certificate the run would have taken.
void ExigirChavesProtegidas(const std::string& pasta, const std::vector<std::string>& nomes) {
    for (const std::string& nome : nomes) {
        if (!TerminaCom(nome, ".key")) {
            continue;
        }
        const std::string caminho = JuntarCaminho(pasta, nome);
        if (!LegivelPorOutros(pasta, caminho)) {
            continue;
        }
        std::optional<std::string> texto = LerArquivoDoRepositorio(caminho);
        const SegredoApagadoAoSair apagar(texto);
        if (texto && ChaveSemSenha(*texto)) {
            throw Erro("Chave privada sem senha " + caminho +
                       " pode ser lida por outros usuarios; corrija com: chmod go-r " + caminho);
        }
    }
}

}  // namespace

std::string NormalizarNumeroSerie(const std::string& numero) {
    std::string texto;
    for (char c : Maiusculas(numero)) {
        if (c != ' ' && c != ':') {
            texto += c;
        }
    }
    size_t primeiro = texto.find_first_not_of('0');
    return primeiro == std::string::npos ? std::string(texto.empty() ? "" : "0")
                                         : texto.substr(primeiro);
}

CertificadoDigital::CertificadoDigital(std::string arquivo, std::unique_ptr<DadosCertificado> dados)
    : arquivo_(std::move(arquivo)),
      dados_(std::move(dados)),
      numeroSerie_(SerialHexadecimal(dados_->certificado.get())),
      sujeito_(SujeitoEmUmaLinha(dados_->certificado.get())),
      validade_(ValidadeDe(dados_->certificado.get())),
      documentoTitular_(DocumentoDoTitular(dados_->certificado.get())) {}

CertificadoDigital::~CertificadoDigital() = default;

bool CertificadoDigital::ChaveDisponivel() const {
    return dados_->chave.Disponivel();
}

std::string CertificadoDigital::CertificadoBase64() const {
    unsigned char* der = nullptr;
    int tamanho = i2d_X509(dados_->certificado.get(), &der);
    if (tamanho <= 0) {
        return std::string();
    }
    std::string base64(static_cast<size_t>(4 * ((tamanho + 2) / 3)) + 1, '\0');
    int escritos = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der, tamanho);
    OPENSSL_free(der);
    base64.resize(static_cast<size_t>(escritos));
    return base64;
}

RepositorioCertificados::RepositorioCertificados(const std::string& pasta, const std::string& senha,
                                                 const Criterio& basta) {
    std::vector<std::string> nomes = ArquivosDaPasta(pasta);
    ExigirChavesProtegidas(pasta, nomes);
    for (const auto& nome : nomes) {
        std::string caminho = JuntarCaminho(pasta, nome);
        std::shared_ptr<const CertificadoDigital> certificado;
        try {
            if (TerminaCom(nome, ".pfx") || TerminaCom(nome, ".p12")) {
                certificado = AbrirPkcs12(caminho, senha);
            } else if (TerminaCom(nome, ".crt")) {
                std::string chave = caminho.substr(0, caminho.size() - 4) + ".key";
                if (!ArquivoExiste(chave)) {
                    continue;
                }
                certificado = AbrirParPem(caminho, chave, senha);
            } else {
                continue;
            }
        } catch (const std::exception&) {
            certificado = nullptr;
        }
        ERR_clear_error();
        if (!certificado) {
            ignorados_.push_back(nome);
            continue;
        }
        certificados_.push_back(certificado);
        if (!basta || !basta(*certificado)) {
            continue;
        }
        // The lookup takes it: its key is decrypted now, and a key that does not open leaves the
        // file skipped and the opening going on, as any file that does not open.
        if (certificado->ChaveDisponivel()) {
            return;
        }
        certificados_.pop_back();
        ignorados_.push_back(nome);
    }
}

RepositorioCertificados::RepositorioCertificados(const AcessoToken& token)
    : certificados_(CertificadosDoToken(token, ignorados_)) {}

}  // namespace travio
