#include "platform/TransporteHttps.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/BibliotecaCurl.h"
#include "platform/CertificadoDigitalInterno.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/NomeServidorTlsInterno.h"
#include "platform/Texto.h"

namespace travio {
namespace {

// libcurl's functions; a library that cannot be had fails as this client's connection.
const ApiCurl& Curl() {
    try {
        return FuncoesCurl();
    } catch (const Erro& e) {
        throw ErroTransporte(TipoErroTransporte::Outro,
                             std::string("Não foi possível preparar a conexão HTTPS: ") + e.what());
    }
}

constexpr int kTempoPadrao = 60;

struct LiberarBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct LiberarX509 {
    void operator()(X509* x) const { X509_free(x); }
};
struct LiberarChave {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Bio = std::unique_ptr<BIO, LiberarBio>;
using Certificado = std::unique_ptr<X509, LiberarX509>;
using Chave = std::unique_ptr<EVP_PKEY, LiberarChave>;

// The client's certificate, chain and key, parsed before the connection so that a bad one is
// reported as such and not as a handshake failure.
struct CredencialTls {
    Certificado certificado;
    std::vector<Certificado> cadeia;
    Chave chave;
};

std::string ErroOpenSsl() {
    std::string texto;
    while (const unsigned long codigo = ERR_get_error()) {
        std::array<char, 256> buffer{};
        ERR_error_string_n(codigo, buffer.data(), buffer.size());
        texto = buffer.data();  // the last one is the closest to the cause reported
    }
    return texto;
}

[[noreturn]] void CredencialInvalida(const std::string& motivo) {
    const std::string detalhe = ErroOpenSsl();
    throw ErroTransporte(TipoErroTransporte::CertificadoCliente,
                         "Certificado do cliente inválido: " + motivo +
                             (detalhe.empty() ? "" : " (" + detalhe + ")"));
}

Bio LerMemoria(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        CredencialInvalida("sem memória");
    }
    return bio;
}

// Never asks for a password on the terminal: an encrypted key is simply not read.
int SemSenha(char*, int, int, void*) {
    return 0;
}

CredencialTls LerCredencial(const std::string& certificadoPem, const std::string& chavePem) {
    ERR_clear_error();
    CredencialTls credencial;
    Bio certificados = LerMemoria(certificadoPem);
    credencial.certificado.reset(PEM_read_bio_X509(certificados.get(), nullptr, SemSenha, nullptr));
    if (!credencial.certificado) {
        CredencialInvalida("o certificado não está em PEM");
    }
    while (Certificado outro{PEM_read_bio_X509(certificados.get(), nullptr, SemSenha, nullptr)}) {
        credencial.cadeia.push_back(std::move(outro));
    }
    ERR_clear_error();  // the end of the PEM text reads as an error
    Bio chave = LerMemoria(chavePem);
    credencial.chave.reset(PEM_read_bio_PrivateKey(chave.get(), nullptr, SemSenha, nullptr));
    if (!credencial.chave) {
        CredencialInvalida("a chave privada não está em PEM sem senha");
    }
    if (X509_check_private_key(credencial.certificado.get(), credencial.chave.get()) != 1) {
        CredencialInvalida("a chave privada não corresponde ao certificado");
    }
    return credencial;
}

// What the handshake needs besides libcurl's own settings.
struct PreparoTls {
    const CredencialTls* credencial = nullptr;  // none: no client certificate
    std::string host;
    bool somentePkcs1 = false;
};

// TLS 1.3 signs with RSA-PSS only, so the restriction keeps the handshake at 1.2 as well.
bool RestringirAPkcs1(SSL_CTX* contexto) {
    const char* algoritmos = "RSA+SHA256:RSA+SHA384:RSA+SHA512";
    return SSL_CTX_set_max_proto_version(contexto, TLS1_2_VERSION) == 1 &&
           SSL_CTX_set1_sigalgs_list(contexto, algoritmos) == 1 &&
           SSL_CTX_set1_client_sigalgs_list(contexto, algoritmos) == 1;
}

// libcurl hands over its OpenSSL context before the handshake; the credential goes in there
// and never touches the disk.
CURLcode AoPrepararTls(CURL*, void* contextoSsl, void* dados) {
    auto* contexto = static_cast<SSL_CTX*>(contextoSsl);
    const auto* preparo = static_cast<const PreparoTls*>(dados);
    if (!ExigirNomeNoSubjectAltName(contexto, preparo->host)) {
        return CURLE_SSL_CONNECT_ERROR;
    }
    if (preparo->somentePkcs1 && !RestringirAPkcs1(contexto)) {
        return CURLE_SSL_CIPHER;
    }
    // libcurl turns TLS 1.2 session tickets off; servers that resume only by ticket would then
    // get a full handshake on every new connection.
    SSL_CTX_clear_options(contexto, SSL_OP_NO_TICKET);
    const CredencialTls* credencial = preparo->credencial;
    if (credencial == nullptr) {
        return CURLE_OK;
    }
    if (SSL_CTX_use_certificate(contexto, credencial->certificado.get()) != 1 ||
        SSL_CTX_use_PrivateKey(contexto, credencial->chave.get()) != 1) {
        return CURLE_SSL_CERTPROBLEM;
    }
    for (const Certificado& intermediario : credencial->cadeia) {
        if (SSL_CTX_add1_chain_cert(contexto, intermediario.get()) != 1) {
            return CURLE_SSL_CERTPROBLEM;
        }
    }
    return CURLE_OK;
}

// What arrives: the body up to its limit, and the reason phrase of the last status line.
struct Recepcao {
    std::size_t limite = 0;
    bool excedeu = false;
    std::string corpo;
    std::string textoStatus;
};

std::size_t AoReceber(char* dados, std::size_t tamanho, std::size_t quantidade, void* usuario) {
    auto* recepcao = static_cast<Recepcao*>(usuario);
    const std::size_t bytes = tamanho * quantidade;
    if (bytes > recepcao->limite - recepcao->corpo.size()) {
        recepcao->excedeu = true;
        return 0;  // makes libcurl stop the transfer
    }
    recepcao->corpo.append(dados, bytes);
    return bytes;
}

std::size_t AoReceberCabecalho(char* dados, std::size_t tamanho, std::size_t quantidade,
                               void* usuario) {
    auto* recepcao = static_cast<Recepcao*>(usuario);
    const std::size_t bytes = tamanho * quantidade;
    const std::string_view linha(dados, bytes);
    if (linha.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the phrase follows the code and may hold blanks or be empty.
        const std::size_t codigo = linha.find(' ');
        const std::size_t frase =
            codigo == std::string_view::npos ? codigo : linha.find(' ', codigo + 1);
        recepcao->textoStatus =
            frase == std::string_view::npos ? std::string() : Aparar(linha.substr(frase + 1));
    }
    return bytes;
}

struct LiberarEasy {
    void operator()(CURL* curl) const { Curl().easy_cleanup(curl); }
};
struct LiberarLista {
    void operator()(curl_slist* lista) const { Curl().slist_free_all(lista); }
};

// One libcurl easy handle with its error buffer and header list; freed with the object.
class SessaoCurl {
  public:
    SessaoCurl() : curl_(Curl().easy_init()) {
        if (!curl_) {
            throw ErroTransporte(TipoErroTransporte::Outro,
                                 "Não foi possível preparar a conexão HTTPS");
        }
        Definir(CURLOPT_ERRORBUFFER, erro_.data());
    }

    template <typename T>
    void Definir(CURLoption opcao, T valor) {
        const CURLcode resultado = Curl().easy_setopt(curl_.get(), opcao, valor);
        if (resultado != CURLE_OK) {
            throw ErroTransporte(TipoErroTransporte::Outro,
                                 std::string("Opção de conexão HTTPS recusada pela libcurl: ") +
                                     Curl().easy_strerror(resultado));
        }
    }

    void Cabecalho(const std::string& linha) {
        curl_slist* nova = Curl().slist_append(cabecalhos_.get(), linha.c_str());
        if (nova == nullptr) {
            throw ErroTransporte(TipoErroTransporte::Outro, "Sem memória para a requisição");
        }
        // The list keeps its head: only the first append gives a new one.
        if (!cabecalhos_) {
            cabecalhos_.reset(nova);
        }
    }

    CURLcode Executar() {
        Definir(CURLOPT_HTTPHEADER, cabecalhos_.get());
        return Curl().easy_perform(curl_.get());
    }

    long Numero(CURLINFO informacao) const {
        long valor = 0;
        Curl().easy_getinfo(curl_.get(), informacao, &valor);
        return valor;
    }
    curl_off_t Tamanho(CURLINFO informacao) const {
        curl_off_t valor = 0;
        Curl().easy_getinfo(curl_.get(), informacao, &valor);
        return valor;
    }
    std::string Texto(CURLINFO informacao) const {
        char* valor = nullptr;
        Curl().easy_getinfo(curl_.get(), informacao, &valor);
        return valor != nullptr ? valor : "";
    }

    // libcurl's explanation of the last failure, or the code's general text.
    std::string Explicacao(CURLcode codigo) const {
        const std::string texto = Aparar(erro_.data());
        return texto.empty() ? std::string(Curl().easy_strerror(codigo)) : texto;
    }

  private:
    std::unique_ptr<CURL, LiberarEasy> curl_;
    std::unique_ptr<curl_slist, LiberarLista> cabecalhos_;
    std::array<char, CURL_ERROR_SIZE + 1> erro_{};
};

bool Contem(std::string_view texto, std::string_view parte) {
    return Minusculas(texto).find(Minusculas(parte)) != std::string::npos;
}

void DefinirProxy(SessaoCurl& sessao, const RequisicaoHttps& requisicao) {
    // An empty proxy also overrides the *_proxy variables of the environment.
    sessao.Definir(CURLOPT_PROXY, requisicao.proxyHost.c_str());
    sessao.Definir(CURLOPT_NOPROXY, "");
    if (requisicao.proxyHost.empty()) {
        return;
    }
    if (!requisicao.proxyPorta.empty()) {
        long porta = 0;
        const std::string& texto = requisicao.proxyPorta;
        const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), porta);
        if (erro != std::errc() || fim != texto.data() + texto.size() || porta < 1 ||
            porta > 65535) {
            throw ErroTransporte(TipoErroTransporte::Proxy, "Porta de proxy inválida: " + texto);
        }
        sessao.Definir(CURLOPT_PROXYPORT, porta);
    }
    sessao.Definir(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!requisicao.proxyUsuario.empty() && !requisicao.proxySenha.empty()) {
        sessao.Definir(CURLOPT_PROXYUSERNAME, requisicao.proxyUsuario.c_str());
        sessao.Definir(CURLOPT_PROXYPASSWORD, requisicao.proxySenha.c_str());
        sessao.Definir(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    }
}

void DefinirTls(SessaoCurl& sessao, const RequisicaoHttps& requisicao, const PreparoTls& preparo) {
    sessao.Definir(CURLOPT_SSL_VERIFYPEER, 1L);
    sessao.Definir(CURLOPT_SSL_VERIFYHOST, 2L);
    sessao.Definir(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!requisicao.caCertificados.empty()) {
        // Only the given bundle: the system's folder of CAs is not consulted as well.
        sessao.Definir(CURLOPT_CAINFO, requisicao.caCertificados.c_str());
        sessao.Definir(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    sessao.Definir(CURLOPT_SSL_CTX_FUNCTION, AoPrepararTls);
    sessao.Definir(CURLOPT_SSL_CTX_DATA, static_cast<const void*>(&preparo));
}

struct Falha {
    TipoErroTransporte tipo;
    std::string texto;
};

// The kind and the program's own words for a failed transfer; libcurl's follow them.
Falha Classificar(const SessaoCurl& sessao, CURLcode codigo, const std::string& explicacao,
                  const RequisicaoHttps& requisicao, int segundos) {
    using enum TipoErroTransporte;
    const std::string& url = requisicao.url;
    const bool comProxy = !requisicao.proxyHost.empty();
    switch (codigo) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return {EnderecoInvalido, "Endereço de serviço inválido (use https://): " + url};
        case CURLE_COULDNT_RESOLVE_HOST:
            return {NomeNaoResolvido, "Não foi possível resolver o nome do servidor de " + url};
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            return {Proxy, std::string("Falha no proxy ") + requisicao.proxyHost +
                               " ao conectar a " + url};
        case CURLE_COULDNT_CONNECT:
            if (comProxy) {
                return {Proxy, "Não foi possível conectar ao proxy " + requisicao.proxyHost};
            }
            if (sessao.Numero(CURLINFO_OS_ERRNO) == ECONNREFUSED) {
                return {ConexaoRecusada, "Conexão recusada por " + url};
            }
            return {ConexaoRecusada, "Não foi possível conectar a " + url};
        case CURLE_OPERATION_TIMEDOUT:
            return {TempoEsgotado, "Tempo limite de " + std::to_string(segundos) + " s esgotado " +
                                       (sessao.Tamanho(CURLINFO_APPCONNECT_TIME_T) == 0
                                            ? "ao conectar a "
                                            : "aguardando a resposta de ") +
                                       url};
        case CURLE_PEER_FAILED_VERIFICATION:
            return {Tls, std::string("Certificado do servidor de ") + url + " não foi aceito"};
        case CURLE_SSL_CACERT_BADFILE:
            return {Tls, "Não foi possível ler os certificados de autoridade " +
                             requisicao.caCertificados};
        case CURLE_SSL_CERTPROBLEM:
            return {CertificadoCliente, "Certificado do cliente recusado ao conectar a " + url};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CLIENTCERT:
            return {Tls, "Falha de TLS com " + url};
        default:
            break;
    }
    if (comProxy && (Contem(explicacao, "proxy") || Contem(explicacao, "CONNECT tunnel"))) {
        return {Proxy,
                std::string("Falha no proxy ") + requisicao.proxyHost + " ao conectar a " + url};
    }
    // With TLS 1.3 a server that refuses the client's certificate says so after the handshake,
    // in an alert read where the answer was awaited.
    if (Contem(explicacao, "alert")) {
        return {Tls, "Falha de TLS com " + url};
    }
    switch (codigo) {
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return {ConexaoInterrompida,
                    "Conexão com " + url + " interrompida antes da resposta completa"};
        default:
            return {Outro, "Falha na comunicação com " + url + " (curl " +
                               std::to_string(static_cast<int>(codigo)) + ")"};
    }
}

[[noreturn]] void Falhar(const SessaoCurl& sessao, CURLcode codigo,
                         const RequisicaoHttps& requisicao, const Recepcao& recepcao,
                         int segundos) {
    if (recepcao.excedeu || codigo == CURLE_FILESIZE_EXCEEDED) {
        throw ErroTransporte(TipoErroTransporte::RespostaGrandeDemais,
                             "Resposta de " + requisicao.url + " maior que o limite de " +
                                 std::to_string(requisicao.limiteResposta) + " bytes");
    }
    const std::string explicacao = sessao.Explicacao(codigo);
    const Falha falha = Classificar(sessao, codigo, explicacao, requisicao, segundos);
    throw ErroTransporte(falha.tipo, falha.texto + ": " + explicacao);
}

}  // namespace

namespace {

// The certificate of the store as TLS credential: the library's own objects, shared, so that
// nothing is encoded and parsed again.
CredencialTls CredencialDoCertificado(const DadosCertificado& dados) {
    CredencialTls credencial;
    X509_up_ref(dados.certificado.get());
    credencial.certificado.reset(dados.certificado.get());
    EVP_PKEY_up_ref(dados.chave.Obter());
    credencial.chave.reset(dados.chave.Obter());
    for (const PonteiroX509& intermediario : dados.cadeia) {
        X509_up_ref(intermediario.get());
        credencial.cadeia.emplace_back(intermediario.get());
    }
    return credencial;
}

RespostaHttps Postar(const RequisicaoHttps& requisicao, const CredencialTls* credencial,
                     CURLSH* compartilhado) {
    const int segundos =
        requisicao.tempoLimiteSegundos > 0 ? requisicao.tempoLimiteSegundos : kTempoPadrao;

    SessaoCurl sessao;
    Recepcao recepcao;
    recepcao.limite = requisicao.limiteResposta;
    sessao.Definir(CURLOPT_URL, requisicao.url.c_str());
    sessao.Definir(CURLOPT_PROTOCOLS_STR, "https");
    sessao.Definir(CURLOPT_NOSIGNAL, 1L);
    sessao.Definir(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    sessao.Definir(CURLOPT_USERAGENT, "Travio");
    sessao.Definir(CURLOPT_CONNECTTIMEOUT, static_cast<long>(segundos));
    sessao.Definir(CURLOPT_TIMEOUT, static_cast<long>(segundos));
    sessao.Definir(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(requisicao.limiteResposta));
    DefinirProxy(sessao, requisicao);
    const PreparoTls preparo{credencial, HostDoEndereco(requisicao.url),
                             requisicao.tlsSomentePkcs1};
    DefinirTls(sessao, requisicao, preparo);
    if (compartilhado != nullptr) {
        sessao.Definir(CURLOPT_SHARE, compartilhado);
    }

    sessao.Definir(CURLOPT_POST, 1L);
    sessao.Definir(CURLOPT_POSTFIELDS, requisicao.corpo.data());
    sessao.Definir(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requisicao.corpo.size()));
    sessao.Cabecalho("Content-Type: application/soap+xml; charset=utf-8; action=\"" +
                     requisicao.acaoSoap + "\"");
    sessao.Cabecalho("SOAPAction: \"" + requisicao.acaoSoap + "\"");
    // No "100 Continue" round trip: the body goes at once.
    sessao.Cabecalho("Expect:");
    sessao.Definir(CURLOPT_WRITEFUNCTION, AoReceber);
    sessao.Definir(CURLOPT_WRITEDATA, static_cast<void*>(&recepcao));
    sessao.Definir(CURLOPT_HEADERFUNCTION, AoReceberCabecalho);
    sessao.Definir(CURLOPT_HEADERDATA, static_cast<void*>(&recepcao));

    const CURLcode codigo = sessao.Executar();
    if (codigo != CURLE_OK) {
        Falhar(sessao, codigo, requisicao, recepcao, segundos);
    }
    RespostaHttps resposta;
    resposta.status = sessao.Numero(CURLINFO_RESPONSE_CODE);
    resposta.textoStatus = std::move(recepcao.textoStatus);
    resposta.tipoConteudo = sessao.Texto(CURLINFO_CONTENT_TYPE);
    resposta.corpo = std::move(recepcao.corpo);
    return resposta;
}

}  // namespace

struct ConexoesHttps::Compartilhado {
    struct LiberarShare {
        void operator()(CURLSH* share) const { Curl().share_cleanup(share); }
    };
    std::unique_ptr<CURLSH, LiberarShare> share;
    Certificado certificado;  // the client certificate the sessions were opened with
};

ConexoesHttps::ConexoesHttps() : compartilhado_(std::make_unique<Compartilhado>()) {}

ConexoesHttps::~ConexoesHttps() = default;

namespace {

// The TLS sessions that a client with this certificate may resume.
CURLSH* CompartilhadoPara(ConexoesHttps::Compartilhado& c, X509* certificado) {
    if (c.certificado && X509_cmp(c.certificado.get(), certificado) != 0) {
        return nullptr;  // another client: it gets sessions of its own
    }
    if (!c.share) {
        c.share.reset(Curl().share_init());
        // The connection too: the calls of a run pay for one handshake. libcurl sends a request
        // again on a fresh connection when the kept one turns out closed before any answer; a
        // manifest received twice then meets the duplicate path that recovery handles anyway.
        if (!c.share ||
            Curl().share_setopt(c.share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) !=
                CURLSHE_OK ||
            Curl().share_setopt(c.share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) !=
                CURLSHE_OK) {
            c.share.reset();
            return nullptr;
        }
        X509_up_ref(certificado);
        c.certificado.reset(certificado);
    }
    return c.share.get();
}

}  // namespace

RespostaHttps EnviarPost(const RequisicaoHttps& requisicao) {
    std::unique_ptr<CredencialTls> credencial;
    if (!requisicao.certificadoPem.empty()) {
        credencial = std::make_unique<CredencialTls>(
            LerCredencial(requisicao.certificadoPem, requisicao.chavePem));
    }
    return Postar(requisicao, credencial.get(), nullptr);
}

RespostaHttps EnviarPostComCertificado(const RequisicaoHttps& requisicao,
                                       const CertificadoDigital& certificado,
                                       ConexoesHttps* conexoes) {
    const CredencialTls credencial = CredencialDoCertificado(certificado.Dados());
    CURLSH* compartilhado =
        conexoes != nullptr ? CompartilhadoPara(conexoes->Estado(), credencial.certificado.get())
                            : nullptr;
    return Postar(requisicao, &credencial, compartilhado);
}

}  // namespace travio
