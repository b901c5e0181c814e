#include "platform/TransporteHttps.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Charset.h"
#include "support/Instalacao.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"
#include "support/ServidorPython.h"
#include "support/Simulador.h"

namespace travio {
namespace {

const std::string kCaminhoStatus = "/ws/MDFeStatusServico/MDFeStatusServico.asmx";
const std::string kAcaoStatus =
    "http://www.portalfiscal.inf.br/mdfe/wsdl/MDFeStatusServico/mdfeStatusServicoMDF";

// The status request in the client's frame, CR LF after it as the client sends it.
std::string EnvelopeStatus() {
    const std::string ns = "http://www.portalfiscal.inf.br/mdfe/wsdl/MDFeStatusServico";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Header>"
           "<mdfeCabecMsg xmlns=\"" +
           ns +
           "\"><cUF>43</cUF><versaoDados>3.00</versaoDados></mdfeCabecMsg></soap12:Header>"
           "<soap12:Body><mdfeDadosMsg xmlns=\"" +
           ns +
           "\"><consStatServMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\">"
           "<tpAmb>2</tpAmb><xServ>STATUS</xServ></consStatServMDFe></mdfeDadosMsg>"
           "</soap12:Body></soap12:Envelope>\r\n";
}

std::string Certificados(const std::string& arquivo) {
    return teste::PastaCertificadosTeste() + "/" + arquivo;
}

RequisicaoHttps Requisicao(const std::string& url) {
    RequisicaoHttps requisicao;
    requisicao.url = url;
    requisicao.acaoSoap = kAcaoStatus;
    requisicao.corpo = EnvelopeStatus();
    requisicao.certificadoPem = teste::LerTudo(Certificados("emitente.crt"));
    requisicao.chavePem = teste::LerTudo(Certificados("emitente.key"));
    requisicao.caCertificados = Certificados("ca.pem");
    requisicao.tempoLimiteSegundos = 10;
    return requisicao;
}

// The error a request ends in; the test fails when it succeeds.
std::optional<ErroTransporte> Falha(const RequisicaoHttps& requisicao) {
    try {
        const RespostaHttps resposta = EnviarPost(requisicao);
        ADD_FAILURE() << "answered " << resposta.status << ": " << resposta.corpo;
    } catch (const ErroTransporte& erro) {
        return erro;
    }
    return std::nullopt;
}

std::string Juntar(const std::vector<std::string>& partes) {
    std::string texto;
    for (const std::string& parte : partes) {
        texto += parte + " ";
    }
    return texto;
}

bool Contem(const std::string& texto, const std::string& parte) {
    return texto.find(parte) != std::string::npos;
}

// Lines of the simulator's call log: a call refused before HTTP leaves none.
std::string Chamadas(const teste::Simulador& simulador) {
    return simulador.Simctl({"calls"});
}

// A loopback socket that listens and never accepts: the connection is made by the kernel, and
// then nothing more ever comes.
class ServidorMudo {
  public:
    ServidorMudo() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 ||
            listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
            throw std::runtime_error("no loopback socket");
        }
        porta_ = ntohs(endereco.sin_port);
    }
    ~ServidorMudo() { close(fd_); }
    ServidorMudo(const ServidorMudo&) = delete;
    ServidorMudo& operator=(const ServidorMudo&) = delete;
    int Porta() const { return porta_; }

  private:
    int fd_;
    int porta_ = 0;
};

// A loopback port that nobody listens on.
int PortaFechada() {
    int porta = 0;
    {
        ServidorMudo temporario;
        porta = temporario.Porta();
    }
    return porta;
}

// An environment variable set for the lifetime of the object.
class VariavelAmbiente {
  public:
    VariavelAmbiente(const char* nome, const std::string& valor) : nome_(nome) {
        if (const char* antes = std::getenv(nome)) {
            anterior_ = antes;
        }
        setenv(nome, valor.c_str(), 1);
    }
    ~VariavelAmbiente() {
        if (anterior_) {
            setenv(nome_, anterior_->c_str(), 1);
        } else {
            unsetenv(nome_);
        }
    }
    VariavelAmbiente(const VariavelAmbiente&) = delete;
    VariavelAmbiente& operator=(const VariavelAmbiente&) = delete;

  private:
    const char* nome_;
    std::optional<std::string> anterior_;
};

TEST(TransporteHttps, PostsTheSoap12RequestWithTheClientCertificateFromMemory) {
    teste::Simulador simulador;
    const RespostaHttps resposta = EnviarPost(Requisicao(simulador.Endereco(kCaminhoStatus)));
    ASSERT_EQ(resposta.status, 200) << resposta.corpo;
    EXPECT_EQ(resposta.textoStatus, "OK");
    EXPECT_EQ(resposta.tipoConteudo, "application/soap+xml; charset=utf-8");
    EXPECT_TRUE(Contem(resposta.corpo, "<cStat>107</cStat>")) << resposta.corpo;
    // The simulator takes SOAP 1.2 only and checks the action and the certificate's CNPJ: a
    // 107 means all three were right. It keeps the body as it came.
    EXPECT_EQ(simulador.Simctl({"request", "last"}), EnvelopeStatus());
    EXPECT_TRUE(Contem(Chamadas(simulador), "\"" + kAcaoStatus + "\""));
}

// A client restricted to RSA PKCS#1 v1.5 signatures cannot meet a server that takes only TLS 1.3
// or only RSA-PSS client signatures; without the restriction it can. openssl s_server is the
// peer: it can require the client's signature algorithms. It answers no POST, so a handshake that
// went through ends in a wait for the answer instead of a TLS failure.
TEST(TransporteHttps, ClientRestrictedToPkcs1SignaturesNegotiatesNothingElse) {
    struct Caso {
        std::vector<std::string> servidor;
        bool somentePkcs1;
        bool apertoDeMaos;
    };
    const std::vector<std::string> soPss{"-tls1_2", "-client_sigalgs",
                                         "rsa_pss_rsae_sha256:rsa_pss_rsae_sha512"};
    const Caso casos[] = {
        {{}, true, true},           {{"-tls1_3"}, true, false},
        {{"-tls1_3"}, false, true}, {soPss, true, false},
        {soPss, false, true},       {{"-tls1_2", "-client_sigalgs", "RSA+SHA256"}, true, true},
    };
    for (const Caso& caso : casos) {
        teste::PastaTemporaria pasta;
        std::vector<std::string> argumentos{"-www",
                                            "-cert",
                                            Certificados("servidor.crt"),
                                            "-key",
                                            Certificados("servidor.key"),
                                            "-CAfile",
                                            Certificados("ca.pem"),
                                            "-Verify",
                                            "1",
                                            "-verify_return_error"};
        argumentos.insert(argumentos.end(), caso.servidor.begin(), caso.servidor.end());
        const teste::ServidorPython servidor(
            "openssl s_server",
            std::string(TRAVIO_SOURCE_DIR) + "/tests/support/servidor-openssl.py", argumentos,
            pasta.Arquivo("pronto"), pasta.Arquivo("registro"));
        RequisicaoHttps requisicao =
            Requisicao("https://127.0.0.1:" + std::to_string(servidor.Porta()) + "/");
        requisicao.tlsSomentePkcs1 = caso.somentePkcs1;
        requisicao.tempoLimiteSegundos = 4;
        const std::optional<ErroTransporte> erro = Falha(requisicao);
        ASSERT_TRUE(erro.has_value());
        // The time ran out after the handshake: the client waited for the answer.
        const bool apertoDeMaos = Contem(erro->what(), "aguardando a resposta de");
        const bool falhouNoTls = erro->Tipo() == TipoErroTransporte::Tls ||
                                 erro->Tipo() == TipoErroTransporte::CertificadoCliente;
        EXPECT_TRUE(caso.apertoDeMaos ? apertoDeMaos : falhouNoTls)
            << Juntar(caso.servidor) << " pkcs1=" << caso.somentePkcs1 << ": " << erro->what()
            << teste::LerTudo(pasta.Arquivo("registro"));
    }
}

TEST(TransporteHttps, ServerCertificateFromAnotherAuthorityIsRefusedBeforeAnyRequest) {
    teste::Simulador simulador;
    teste::PastaTemporaria pasta;
    const std::string outraCa = pasta.Arquivo("outra-ca.pem");
    ASSERT_EQ(teste::Executar({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-keyout", pasta.Arquivo("outra-ca.key"), "-out", outraCa, "-days",
                               "30", "-subj", "/CN=Outra AC"})
                  .status,
              0);
    for (const std::string& ca : {outraCa, std::string()}) {
        SCOPED_TRACE(ca.empty() ? "system store" : "another CA");
        RequisicaoHttps requisicao = Requisicao(simulador.Endereco(kCaminhoStatus));
        requisicao.caCertificados = ca;
        const std::optional<ErroTransporte> erro = Falha(requisicao);
        ASSERT_TRUE(erro.has_value());
        EXPECT_EQ(erro->Tipo(), TipoErroTransporte::Tls) << erro->what();
        if (!ca.empty()) {
            EXPECT_TRUE(Contem(erro->what(), std::string("Certificado do servidor de ") +
                                                 simulador.Endereco(kCaminhoStatus) +
                                                 std::string(" não foi aceito: ")))
                << erro->what();
        }
    }
    EXPECT_EQ(Chamadas(simulador), "");
}

// The authority's name must be in the subjectAltName of its certificate: one that carries it only
// in the subject's CN is refused before any request, with or without a client certificate.
TEST(TransporteHttps, ServerNamedOnlyInTheSubjectCnIsRefusedBeforeAnyRequest) {
    teste::Simulador simulador(
        {"--cert", Certificados("servidor-cn.crt"), "--key", Certificados("servidor-cn.key")});
    for (const bool comCliente : {true, false}) {
        SCOPED_TRACE(comCliente ? "client certificate" : "no client certificate");
        RequisicaoHttps requisicao = Requisicao(simulador.Endereco(kCaminhoStatus));
        if (!comCliente) {
            requisicao.certificadoPem.clear();
            requisicao.chavePem.clear();
        }
        const std::optional<ErroTransporte> erro = Falha(requisicao);
        ASSERT_TRUE(erro.has_value());
        EXPECT_EQ(erro->Tipo(), TipoErroTransporte::Tls) << erro->what();
        EXPECT_TRUE(Contem(erro->what(), std::string("Certificado do servidor de ") +
                                             simulador.Endereco(kCaminhoStatus) +
                                             std::string(" não foi aceito: ")))
            << erro->what();
    }
    EXPECT_EQ(Chamadas(simulador), "");
}

TEST(TransporteHttps, WithoutClientCertificateTheServerRefusesTheHandshake) {
    teste::Simulador simulador;
    RequisicaoHttps requisicao = Requisicao(simulador.Endereco(kCaminhoStatus));
    requisicao.certificadoPem.clear();
    requisicao.chavePem.clear();
    const std::optional<ErroTransporte> erro = Falha(requisicao);
    ASSERT_TRUE(erro.has_value());
    // TLS 1.3 reports the refusal as an alert after the handshake; the server may also have
    // closed the connection by then.
    EXPECT_TRUE(erro->Tipo() == TipoErroTransporte::Tls ||
                erro->Tipo() == TipoErroTransporte::ConexaoInterrompida)
        << erro->what();
    EXPECT_EQ(Chamadas(simulador), "");
}

TEST(TransporteHttps, SilentServerIsGivenUpWithinTheTimeLimit) {
    ServidorMudo mudo;
    teste::Simulador lento({"--misbehave", "status:delay:forever:60"});
    const struct {
        const char* nome;
        std::string url;
        std::string etapa;
    } casos[] = {
        {"mudo desde o inicio",
         "https://127.0.0.1:" + std::to_string(mudo.Porta()) + kCaminhoStatus, "ao conectar a "},
        {"mudo depois do pedido", lento.Endereco(kCaminhoStatus), "aguardando a resposta de "},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        RequisicaoHttps requisicao = Requisicao(caso.url);
        requisicao.tempoLimiteSegundos = 2;
        const auto inicio = std::chrono::steady_clock::now();
        const std::optional<ErroTransporte> erro = Falha(requisicao);
        const double segundos =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        ASSERT_TRUE(erro.has_value());
        EXPECT_EQ(erro->Tipo(), TipoErroTransporte::TempoEsgotado) << erro->what();
        EXPECT_TRUE(Contem(erro->what(), "Tempo limite de 2 s esgotado " + caso.etapa + caso.url))
            << erro->what();
        EXPECT_GE(segundos, 1.9);
        EXPECT_LT(segundos, 4.0);
    }
}

TEST(TransporteHttps, AnswerBeyondTheLimitFails) {
    teste::Simulador simulador;
    RequisicaoHttps requisicao = Requisicao(simulador.Endereco(kCaminhoStatus));
    requisicao.limiteResposta = 100;
    const std::optional<ErroTransporte> erro = Falha(requisicao);
    ASSERT_TRUE(erro.has_value());
    EXPECT_EQ(erro->Tipo(), TipoErroTransporte::RespostaGrandeDemais);
    EXPECT_EQ(std::string(erro->what()),
              "Resposta de " + requisicao.url + " maior que o limite de 100 bytes");
}

TEST(TransporteHttps, HttpErrorStatusIsAnAnswerWithItsReasonPhrase) {
    teste::Simulador simulador;
    const RespostaHttps resposta =
        EnviarPost(Requisicao(simulador.Endereco("/ws/MDFeInexistente/MDFeInexistente.asmx")));
    EXPECT_EQ(resposta.status, 404);
    EXPECT_EQ(resposta.textoStatus, "Not Found");
    EXPECT_EQ(resposta.tipoConteudo, "text/html; charset=utf-8");
    EXPECT_TRUE(Contem(resposta.corpo, "<html>"));
}

TEST(TransporteHttps, ConnectionFailuresNameTheirCause) {
    const std::string url = "https://127.0.0.1:" + std::to_string(PortaFechada()) + kCaminhoStatus;
    const std::string proxy = std::to_string(PortaFechada());
    RequisicaoHttps comProxy = Requisicao(url);
    comProxy.proxyHost = "127.0.0.1";
    comProxy.proxyPorta = proxy;
    RequisicaoHttps portaProxyInvalida = comProxy;
    portaProxyInvalida.proxyPorta = "80a";
    RequisicaoHttps http = Requisicao("http://127.0.0.1:" + proxy + "/");
    const struct {
        const char* nome;
        RequisicaoHttps requisicao;
        TipoErroTransporte tipo;
        std::string inicio;
    } casos[] = {
        {"conexao recusada", Requisicao(url), TipoErroTransporte::ConexaoRecusada,
         std::string("Conexão recusada por ") + url + ": "},
        {"proxy fora do ar", comProxy, TipoErroTransporte::Proxy,
         std::string("Não foi possível conectar ao proxy 127.0.0.1: ")},
        {"porta de proxy invalida", portaProxyInvalida, TipoErroTransporte::Proxy,
         std::string("Porta de proxy inválida: 80a")},
        {"endereco sem TLS", http, TipoErroTransporte::EnderecoInvalido,
         std::string("Endereço de serviço inválido (use https://): http://127.0.0.1:")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::optional<ErroTransporte> erro = Falha(caso.requisicao);
        ASSERT_TRUE(erro.has_value());
        EXPECT_EQ(erro->Tipo(), caso.tipo) << erro->what();
        EXPECT_TRUE(std::string(erro->what()).starts_with(caso.inicio)) << erro->what();
    }
}

TEST(TransporteHttps, ProxyOfTheEnvironmentIsNotUsed) {
    teste::Simulador simulador;
    const std::string ninguem = "http://127.0.0.1:" + std::to_string(PortaFechada());
    VariavelAmbiente https("https_proxy", ninguem);
    VariavelAmbiente todos("ALL_PROXY", ninguem);
    EXPECT_EQ(EnviarPost(Requisicao(simulador.Endereco(kCaminhoStatus))).status, 200);
}

TEST(TransporteHttps, BadClientCredentialIsReportedBeforeConnecting) {
    const std::string url = "https://127.0.0.1:" + std::to_string(PortaFechada()) + kCaminhoStatus;
    const std::string certificado = teste::LerTudo(Certificados("emitente.crt"));
    const struct {
        const char* nome;
        std::string certificado;
        std::string chave;
        std::string motivo;
    } casos[] = {
        {"certificado que nao e PEM", "lixo", teste::LerTudo(Certificados("emitente.key")),
         std::string("o certificado não está em PEM")},
        {"sem chave", certificado, "", std::string("a chave privada não está em PEM sem senha")},
        {"chave de outro certificado", certificado, teste::LerTudo(Certificados("outra.key")),
         std::string("a chave privada não corresponde ao certificado")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        RequisicaoHttps requisicao = Requisicao(url);
        requisicao.certificadoPem = caso.certificado;
        requisicao.chavePem = caso.chave;
        const std::optional<ErroTransporte> erro = Falha(requisicao);
        ASSERT_TRUE(erro.has_value());
        EXPECT_EQ(erro->Tipo(), TipoErroTransporte::CertificadoCliente) << erro->what();
        EXPECT_TRUE(
            Contem(erro->what(), std::string("Certificado do cliente inválido: ") + caso.motivo))
            << erro->what();
    }
}

}  // namespace
}  // namespace travio
