/*
 * Exercises signing and TLS client authentication with a key held on a SoftHSM2 token reached
 * through PKCS#11. Tokens makes each token with a helper script in a temporary folder that has its
 * own SOFTHSM2_CONF. The fixture passes that setting to every run of the program and starts each
 * run under strace, so the arguments of every program launched are logged. Outcomes are read from
 * fixed columns of resultado.txt. Signatures are checked with xmlsec1 against the token's
 * certificate, and the simulator's call list shows which certificate each TLS connection
 * presented.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "platform/Charset.h"
#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/PastaTemporaria.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kModulo = "/usr/lib/softhsm/libsofthsm2.so";
const std::string kPin = "73915482";
const std::string kNamespace = "http://www.portalfiscal.inf.br/mdfe";
const std::string kSujeitoEmitente =
    "/C=BR/O=ICP-Brasil/OU=Certificado PJ A3/CN=TRANSPORTES TRAVIO LTDA:12345678000195";

// SoftHSM2 tokens in a folder of their own, with their own SOFTHSM2_CONF.
class Tokens {
  public:
    // Each token gets its own object id: criados_ is raised before use, so the first call passes
    // 0x7A3B01 and the second 0x7A3B02. A failing ASSERT_EQ below leaves only Criar; the calling
    // test goes on.
    void Criar(const std::string& rotulo, const std::string& sujeito = kSujeitoEmitente,
               bool comCertificado = true) {
        std::vector<std::string> linha{
            std::string(TRAVIO_SOURCE_DIR) + "/tests/support/criar-token",
            pasta_.Caminho().string(),
            rotulo,
            kPin,
            teste::PastaCertificadosTeste(),
            sujeito,
            "0x7A3B0" + std::to_string(++criados_)};
        if (!comCertificado) {
            linha.push_back("--sem-certificado");
        }
        const auto r = teste::Executar(linha);
        ASSERT_EQ(r.status, 0) << r.saida;
    }
    std::string Arquivo(const std::string& nome) const { return pasta_.Arquivo(nome); }
    // Given to env on every run, so the program and pkcs11-tool see the same token folder.
    std::string Ambiente() const { return "SOFTHSM2_CONF=" + pasta_.Arquivo("softhsm2.conf"); }
    std::string Certificado(const std::string& rotulo) const {
        return pasta_.Arquivo(rotulo + ".crt");
    }
    // What pkcs11-tool says of the token's objects.
    std::string Objetos(const std::string& rotulo) const {
        // Logging in with the PIN lets pkcs11-tool list the private key and its attributes, not
        // only public objects.
        return teste::Executar({"env", Ambiente(), "pkcs11-tool", "--module", kModulo,
                                "--token-label", rotulo, "--login", "--pin", kPin,
                                "--list-objects"})
            .saida;
    }

  private:
    teste::PastaTemporaria pasta_;
    int criados_ = 0;
};

class TokenTest : public ::testing::Test {
  protected:
    // The [Certificado] section comes last, so whatever the caller appends, such as AssinaturaTLS,
    // lands in it.
    void Configurar(const std::string& certificado) {
        inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) +
                                sim.SecaoWebService(20) + "[Geral]\r\nSalvar=S\r\n" +
                                "[Certificado]\r\n" + certificado);
    }
    static std::string SecaoToken(const std::string& token, const std::string& pin = kPin,
                                  const std::string& modulo = kModulo) {
        return "ModuloPKCS11=" + modulo + "\r\nToken=" + token + "\r\nPIN=" + pin + "\r\n";
    }
    // The program run under strace, which records every program it starts and with what.
    teste::ResultadoProcesso Executar(const std::vector<std::string>& argumentos,
                                      const std::vector<std::string>& ambiente = {}) {
        // -f follows child processes, trace=execve logs only program starts, and -s 100000 keeps
        // long argument strings whole so a PIN inside one is not cut off. Each run writes its own
        // numbered file, which the first test reads back one by one.
        std::vector<std::string> linha{
            "strace",
            "-f",
            "-qq",
            "-e",
            "trace=execve",
            "-s",
            "100000",
            "-o",
            inst.Caminho("execve-" + std::to_string(++execucoes) + ".txt"),
            "env",
            tokens.Ambiente(),
            inst.Caminho("travio")};
        // Inserting before the last element puts extra assignments between env and the program
        // path, so env sets them for the program: env, SOFTHSM2_CONF=..., PKCS11SPY=..., travio,
        // then the arguments.
        linha.insert(linha.end() - 1, ambiente.begin(), ambiente.end());
        linha.insert(linha.end(), argumentos.begin(), argumentos.end());
        return teste::Executar(linha);
    }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    // The key fills columns 38 to 81; the message starts at 83 and column 6 at 203.
    std::string Chave() const { return Resultado().substr(38, 44); }
    std::string Mensagem() const { return AnsiParaUtf8(Aparar(Resultado().substr(83, 100))); }
    std::string Coluna6() const { return Aparar(Resultado().substr(203, 18)); }
    std::string Log() const { return AnsiParaUtf8(LerTudo(inst.Caminho("travio.log"))); }

    // Replaces the example's fields |1523|48213576| with the given number and 0, so each call
    // writes its own file and a separate document.
    std::string Manifesto(int numero) const {
        const std::string nome = inst.Caminho("mdfe-" + std::to_string(numero) + ".txt");
        teste::GravarTudo(nome,
                          Substituir(LerTudo(teste::CaminhoExemploDeHoje()), "|1523|48213576|",
                                     "|" + std::to_string(numero) + "|0|"));
        return nome;
    }
    // Column 6 of an authorisation is returned with the key, and the test passes it as the
    // protocol to CANCELAR and ENCERRAR.
    std::pair<std::string, std::string> Autorizar(int numero) {
        const auto r = Executar({"/EMITIRMDF", Manifesto(numero)});
        EXPECT_EQ(Mensagem().rfind("100-", 0), 0u) << Resultado() << r.saida << sim.Registro();
        return {Chave(), Coluna6()};
    }

    // xmlsec1 with the token's certificate as the only key it trusts.
    teste::ResultadoProcesso Verificar(const std::string& arquivo, const std::string& elemento) {
        // --id-attr declares Id as the ID attribute of the named element in the MDF-e namespace,
        // so xmlsec1 can resolve the signature's reference to it.
        return teste::Executar({"xmlsec1", "--verify", "--pubkey-cert-pem",
                                tokens.Certificado("tokenA"), "--id-attr:Id",
                                kNamespace + ":" + elemento, arquivo});
    }

    // Every file under the installation but the configuration, which is where the PIN belongs.
    std::vector<std::string> ArquivosComPin() const {
        std::vector<std::string> achados;
        // A PIN in the log, a result or a saved XML would be found here; only the configuration
        // file is skipped.
        for (const auto& entrada : fs::recursive_directory_iterator(inst.Pasta())) {
            if (entrada.is_regular_file() && entrada.path() != inst.ArquivoConfiguracao() &&
                LerTudo(entrada.path().string()).find(kPin) != std::string::npos) {
                achados.push_back(entrada.path().string());
            }
        }
        return achados;
    }

    teste::Simulador sim;
    Tokens tokens;
    Instalacao inst;
    int execucoes = 0;
};

std::size_t Contar(const std::string& texto, const std::string& parte) {
    std::size_t vezes = 0;
    // The search resumes one character after each hit, so overlapping hits count: "aa" in "aaa"
    // counts 2.
    for (auto i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) {
        ++vezes;
    }
    return vezes;
}

TEST_F(TokenTest, EveryCommandSignsAndAuthenticatesWithTheKeyOnTheToken) {
    tokens.Criar("tokenA");
    // The key was made on the token and can never leave it.
    EXPECT_NE(tokens.Objetos("tokenA").find("never extractable"), std::string::npos)
        << tokens.Objetos("tokenA");
    // No A1 certificate in the store: the token's is the only one there is.
    Configurar(SecaoToken(""));

    auto r = Executar({"/STATUS"});
    EXPECT_EQ(Mensagem().rfind("107-", 0), 0u) << Resultado() << r.saida << sim.Registro();

    const auto [cancelada, protocoloCancelada] = Autorizar(101);
    const std::string assinado = inst.Caminho("salvar/" + cancelada + "-mdfe.xml");
    // Both the copy saved before sending and the processed XML must carry a signature the token's
    // certificate verifies.
    const auto mdfe = Verificar(assinado, "infMDFe");
    EXPECT_EQ(mdfe.status, 0) << mdfe.saida;
    const auto processado = Verificar(inst.Caminho("xml/" + cancelada + "-mdfe.xml"), "infMDFe");
    EXPECT_EQ(processado.status, 0) << processado.saida;

    r = Executar({"/CANCELAR", cancelada, protocoloCancelada, "Carga desistida pelo cliente"});
    EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado() << r.saida;
    const auto cancelamento =
        Verificar(inst.Caminho("salvar/" + cancelada + "-1-Can.xml"), "infEvento");
    EXPECT_EQ(cancelamento.status, 0) << cancelamento.saida;

    const auto [encerrada, protocoloEncerrada] = Autorizar(102);
    r = Executar(
        {"/ENCERRAR", encerrada, protocoloEncerrada, teste::DataDeHoje(), "43", "4314902"});
    EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado() << r.saida;
    const auto encerramento =
        Verificar(inst.Caminho("salvar/" + encerrada + "-1-Enc.xml"), "infEvento");
    EXPECT_EQ(encerramento.status, 0) << encerramento.saida;

    // The simulator saw the token's certificate on every TLS connection.
    const std::string chamadas = sim.Simctl({"calls", "--subject"});
    // The call list has one line per call, so every line naming the token's subject means every
    // call presented the token's certificate.
    EXPECT_EQ(Contar(chamadas, "Certificado PJ A3"), Contar(chamadas, "\n")) << chamadas;
    // The status query, two emissions, a cancellation and a closing make at least five calls.
    EXPECT_GE(Contar(chamadas, "\n"), 5u) << chamadas;

    // The PIN is in the configuration only: in no file written, no program started.
    EXPECT_EQ(ArquivosComPin(), std::vector<std::string>{});
    for (int i = 1; i <= execucoes; ++i) {
        const std::string programas = LerTudo(inst.Caminho("execve-" + std::to_string(i) + ".txt"));
        // Each file holds at least the start of env itself, so an empty log cannot pass the PIN
        // check.
        EXPECT_NE(programas.find("execve("), std::string::npos);
        EXPECT_EQ(programas.find(kPin), std::string::npos) << programas;
    }
}

TEST_F(TokenTest, ProblemsWithTheTokenStopTheRunBeforeAnythingIsSent) {
    tokens.Criar("tokenA");
    tokens.Criar("tokenB");
    tokens.Criar("semcert", kSujeitoEmitente, false);
    // This token's certificate names another CNPJ; its case expects the same message as a token
    // without a certificate.
    tokens.Criar("outro", "/C=BR/O=ICP-Brasil/OU=Certificado PJ A3/CN=OUTRA SA:98765432000198");
    struct Caso {
        std::string secao;
        std::string mensagem;
    };
    // An empty token name with several tokens present must fail as ambiguous, while the first test
    // shows an empty name works with a single token.
    const Caso casos[] = {
        {SecaoToken("tokenA", "11112222"), "PIN incorreto para o token tokenA"},
        {SecaoToken("tokenC"), "Token tokenC nao encontrado no modulo PKCS#11"},
        {SecaoToken(""), "Mais de um token presente no modulo PKCS#11"},
        {SecaoToken("semcert"), "Certificado Digital nao encontrado!"},
        {SecaoToken("outro"), "Certificado Digital nao encontrado!"},
        {SecaoToken("tokenA", kPin, "/nao/existe/modulo.so"),
         "Modulo PKCS#11 nao encontrado: /nao/existe/modulo.so"},
        {SecaoToken("tokenA", ""), "PIN do token tokenA nao informado"},
    };
    for (const Caso& caso : casos) {
        Configurar(caso.secao);
        // Removing the outcome keeps the previous case's line from satisfying this case's checks.
        fs::remove(inst.Caminho("resultado.txt"));
        const auto r = Executar({"/STATUS"});
        EXPECT_NE(Mensagem().find(caso.mensagem), std::string::npos)
            << caso.secao << Resultado() << r.saida;
        EXPECT_NE(Log().find(caso.mensagem), std::string::npos) << Log();
        // Neither the right PIN nor the wrong one may be echoed in the outcome.
        EXPECT_EQ(Resultado().find(kPin), std::string::npos);
        EXPECT_EQ(Resultado().find("11112222"), std::string::npos);
    }
    // No case reached the simulator: each one failed before any connection.
    EXPECT_EQ(sim.Simctl({"calls"}), "");
    EXPECT_EQ(ArquivosComPin(), std::vector<std::string>{});
    // OpenSC's PKCS#11 spy between the program and the token counts the logins: a wrong PIN is
    // tried once. (The spy's log, which holds the PIN, lies outside the installation. The spy leaks
    // memory of its own, which is no finding here.)
    const std::string registro = tokens.Arquivo("spy.log");
    // The spy is configured as the program's module and PKCS11SPY points it at SoftHSM2. Its log
    // goes to the tokens' folder, outside the installation that ArquivosComPin scans.
    Configurar(SecaoToken("tokenA", "11112222", "/usr/lib/x86_64-linux-gnu/pkcs11-spy.so"));
    Executar({"/STATUS"}, {"PKCS11SPY=" + kModulo, "PKCS11SPY_OUTPUT=" + registro,
                           "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_NE(Mensagem().find("PIN incorreto para o token tokenA"), std::string::npos)
        << Resultado();
    // A single C_Login in the spy's log means the wrong PIN was tried once and not retried.
    EXPECT_EQ(Contar(LerTudo(registro), "C_Login"), 1u) << LerTudo(registro);

    // The token still takes the right one.
    Configurar(SecaoToken("tokenA"));
    // After the failed logins, tokenA still accepts the right PIN.
    Executar({"/STATUS"});
    EXPECT_EQ(Mensagem().rfind("107-", 0), 0u) << Resultado();
}

TEST_F(TokenTest, TlsRestrictedToPkcs1StillAuthenticatesWithTheToken) {
    tokens.Criar("tokenA");
    Configurar(SecaoToken("tokenA") + "AssinaturaTLS=PKCS1\r\n");
    const auto r = Executar({"/STATUS"});
    EXPECT_EQ(Mensagem().rfind("107-", 0), 0u) << Resultado() << r.saida << sim.Registro();
    // The call shows the token's certificate, so the handshake under the restriction still used
    // the token's key.
    EXPECT_NE(sim.Simctl({"calls", "--subject"}).find("Certificado PJ A3"), std::string::npos);
}

}  // namespace
}  // namespace travio
