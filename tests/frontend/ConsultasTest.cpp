/*
 * End-to-end tests of the status, consultation and DAMDFE commands, run as a separate process
 * against the authority simulator, plus two unit tests that drive the engine directly. The fixture
 * writes a fresh configuration whose web-service section points at the simulator and installs the
 * issuer's certificate. It then reads the outcome through fixed columns of the result line: the
 * command at 22, the key at 38, the message at 83 and the protocol at 203. Simulator rules set
 * through Simctl make a service fail in a chosen way, and a simulator kept in an inner scope
 * leaves the configuration pointing at a server that no longer answers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "document/ChaveAcesso.h"
#include "engine/KoraCTe.h"
#include "frontend/ComandoConsultas.h"
#include "frontend/ComandoGerarDamdfe.h"
#include "platform/Charset.h"
#include "platform/Gzip.h"
#include "platform/RepositorioCertificados.h"
#include "platform/Texto.h"
#include "platform/TransporteHttps.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/ServidorSmtp.h"
#include "support/Simulador.h"
#include "webservices/Envelope.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kExemplo = teste::CaminhoExemploDeHoje();

class ConsultasTest : public ::testing::Test {
  protected:
    // Every call rewrites the whole configuration, so extras from an earlier call are dropped.
    // tempoLimite and the authority file ca go into the simulator's web-service section.
    void Configurar(const teste::Simulador& sim, int tempoLimite = 10,
                    const std::string& ca = "ca.pem", const std::string& extras = "") {
        inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) +
                                sim.SecaoWebService(tempoLimite, ca) + extras);
        inst.InstalarCertificado("emitente.pfx");
    }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    // The message spans 100 columns from 83 and is converted from ANSI, so tests compare it as
    // UTF-8.
    std::string Mensagem() const { return AnsiParaUtf8(Aparar(Resultado().substr(83, 100))); }
    std::string Log() const { return LerTudo(inst.Caminho("travio.log")); }

    // The example issued by Travio and authorised by the simulator; its key.
    std::string AutorizarExemplo(const teste::Simulador& sim) const {
        auto r = inst.Executar({"/EMITIRMDF", kExemplo});
        // EXPECT rather than ASSERT, so the key is still returned and the calling test goes on to
        // report its own failures.
        EXPECT_EQ(Mensagem().rfind("100-", 0), 0u) << Resultado() << r.saida << sim.Registro();
        return Resultado().substr(38, 44);
    }

    Instalacao inst;
};

TEST_F(ConsultasTest, StatusOfARunningServiceGoesToTheResultAndTheLog) {
    teste::Simulador sim;
    Configurar(sim);
    auto r = inst.Executar({"/STATUS"});
    EXPECT_EQ(Mensagem().rfind("107-Servi", 0), 0u) << Resultado() << r.saida << sim.Registro();
    // The command column is 16 characters wide, padded with spaces.
    EXPECT_EQ(Resultado().substr(22, 16), "STATUS          ");
    // The log is written in ANSI, so the message is converted back before it is searched for.
    EXPECT_NE(Log().find(Utf8ParaAnsi(Mensagem())), std::string::npos);
}

// On a server kept on UTC with no offset configured, the stamps of the outcome and of the log
// are the legal time of the issuer state's capital.
TEST_F(ConsultasTest, StampsOnAServerKeptOnUtcAreTheIssuerStatesTime) {
    teste::Simulador sim;
    Configurar(sim, 10, "ca.pem", "[Emitente]\r\nUF=AC\r\n");
    // The run is bracketed by two readings of the clock, and the stamp may name any second between
    // them.
    const std::time_t antes = std::time(nullptr);
    inst.Executar({"/STATUS"}, {"TZ=UTC"});
    const std::time_t depois = std::time(nullptr);
    // Acre is five hours behind UTC all year.
    auto carimbo = [](std::time_t instante) {
        instante -= 5 * 3600;
        std::tm t{};
        gmtime_r(&instante, &t);
        char texto[32];
        std::strftime(texto, sizeof texto, "[%d/%m/%Y %H:%M:%S]", &t);
        return std::string(texto);
    };
    const std::string linha = Resultado();
    const std::string stamp = linha.substr(0, 21);
    bool dentro = false;
    for (std::time_t t = antes; t <= depois; ++t) {
        dentro = dentro || stamp == carimbo(t);
    }
    EXPECT_TRUE(dentro) << stamp << " " << carimbo(antes);
    // Only the first 15 characters are compared, that is, the bracket, the date and the hour.
    EXPECT_EQ(Log().substr(0, 15), stamp.substr(0, 15)) << Log();
}

// A command that takes no argument reads its options right after the word.
TEST_F(ConsultasTest, StatusTakesTheResultFileOptionRightAfterTheWord) {
    teste::Simulador sim;
    Configurar(sim);
    // A stale outcome sits in the chosen file, so the test can tell that the run replaced it.
    const std::string antigo = "[01/01/2026 10:00:00] STATUS 107-Servico em Operacao\r\n";
    teste::GravarTudo(inst.Caminho("outro.txt"), antigo);
    auto r = inst.Executar({"/STATUS", "-AS", "outro.txt"});
    const std::string linha = LerTudo(inst.Caminho("outro.txt"));
    EXPECT_NE(linha, antigo);
    EXPECT_EQ(linha.substr(22, 16), "STATUS          ") << linha << r.saida;
    EXPECT_EQ(Aparar(linha.substr(83, 100)).rfind("107-", 0), 0u) << linha;
    // With -AS the default result file is not written at all.
    EXPECT_FALSE(fs::exists(inst.Caminho("resultado.txt")));
}

// An option where the first argument belongs would be taken for a file name or a key.
TEST_F(ConsultasTest, OptionInPlaceOfTheFirstArgumentFailsClearly) {
    {
        // The simulator is destroyed at the end of this block, so the configuration names a server
        // that no longer answers, and the cases fail before any request anyway.
        teste::Simulador parado;
        Configurar(parado);
    }
    struct Caso {
        std::vector<std::string> linha;
        std::string primeiro;
    };
    for (const Caso& caso : {
             Caso{{"/EMITIRMDF", "-AS", "outro.txt", kExemplo}, "o arquivo TXT ou XML do MDF-e"},
             Caso{{"/CONSULTARMDFE", "-AS", "outro.txt"}, "a chave de acesso"},
             Caso{{"/CANCELAR", "-as", "outro.txt"}, "a chave de acesso"},
             Caso{{"/ENCERRAR", "-AS", "outro.txt"}, "a chave de acesso"},
             Caso{{"/GERARDAMDFE", "-AS", "outro.txt"}, "o arquivo XML ou TXT do MDF-e"},
         }) {
        // The file named by the misplaced option is recreated each time, and the run is expected
        // to remove it rather than leave the old outcome there.
        teste::GravarTudo(inst.Caminho("outro.txt"), "resultado de outra execucao\r\n");
        auto r = inst.Executar(caso.linha);
        EXPECT_NE(
            r.saida.find("[ERRO]: A opcao " + caso.linha[1] +
                         " esta no lugar do primeiro argumento de " + caso.linha[0] + ": informe " +
                         caso.primeiro + " logo apos o comando e as opcoes depois dele\n"),
            std::string::npos)
            << r.saida;
        // The outcome of an earlier run is not left where this one's was asked for.
        EXPECT_FALSE(fs::exists(inst.Caminho("outro.txt"))) << caso.linha[0];
        // Nor does the run fall back to writing the default result file.
        EXPECT_FALSE(fs::exists(inst.Caminho("resultado.txt"))) << caso.linha[0];
    }
}

// The log is the whole record of the runs: one line for each, whatever its outcome.
TEST_F(ConsultasTest, EveryCommandRunLeavesOneLineInTheLog) {
    {
        teste::Simulador parado;
        Configurar(parado);
    }
    struct Caso {
        std::vector<std::string> linha;
        std::string comando;
        std::string inicioDaMensagem;
    };
    // This key only feeds cases that fail on another argument or for lack of a server.
    const std::string chave = "43240311222333000181580010000012341123456781";
    for (const Caso& caso : {
             // With the simulator stopped the issue fails, and the line carries the engine's ERRO:
             // prefix.
             Caso{{"/EMITIRMDF", kExemplo}, "EMITIRMDF", "ERRO: "},
             Caso{{"/EMITIRMDF", inst.Caminho("nada.txt")},
                  "EMITIRMDF",
                  "[ERRO]: Arquivo '" + inst.Caminho("nada.txt") + "' informado nao existe"},
             Caso{{"/CANCELAR", chave, "x", "Carga desistida"},
                  "CANCELAR",
                  "[ERRO]: Protocolo informado incorretamente: x"},
             Caso{{"/ENCERRAR", chave, "943240000012345", "31/02/2024", "43", "4314902"},
                  "ENCERRAR",
                  "[ERRO]: Data de Encerramento informada incorretamente"},
             Caso{{"/GERARDAMDFE"}, "GERARDAMDFE", "[ERRO]: Obrigatorio informar o arquivo XML"},
             Caso{{"/CONSULTARMDFE", "-AS", "r.txt"}, "CONSULTAR", "[ERRO]: A opcao -AS"},
         }) {
        // Removing the log before each run leaves only that run's line to check.
        fs::remove(inst.Caminho("travio.log"));
        inst.Executar(caso.linha);
        const std::string log = Log();
        // The command is padded to the 16-character column, so EMITIRMDF is followed by seven
        // spaces.
        EXPECT_EQ(log.substr(22, 16), (caso.comando + "                ").substr(0, 16)) << log;
        EXPECT_EQ(log.substr(83, caso.inicioDaMensagem.size()), caso.inicioDaMensagem) << log;
        // A second stamped line would show as a CR-LF followed by '[', searched for past the first
        // character.
        EXPECT_EQ(log.find("\r\n[", 1), std::string::npos) << "one line only: " << log;
    }
}

TEST_F(ConsultasTest, StatusFailuresAreClearAndBounded) {
    // Failures of the transport or of the HTTP layer carry this prefix, while an answer that
    // arrives without success reads "Nao foi possivel fazer a consulta do servico".
    const std::string prefixo = "WebService Consulta Status servico: ";
    struct Caso {
        std::string nome;
        std::vector<std::string> regra;  // simctl misbehave arguments
        std::string inicio;
        std::string contem;
    };
    const Caso casos[] = {
        {"paralisado",
         {"--mode", "stop", "--code", "108"},
         "Nao foi possivel fazer a consulta do servico: 108-",
         ""},
        {"lento", {"--mode", "delay", "--seconds", "30"}, prefixo + "Tempo limite de 2 s", ""},
        {"html", {"--mode", "html"}, prefixo + "O WebService respondeu com text/html", ""},
        {"html 503", {"--mode", "html", "--code", "503"}, prefixo, "(503)"},
        {"falha soap",
         {"--mode", "fault", "--text", "Erro interno"},
         "Nao foi possivel fazer a consulta do servico: Erro interno",
         ""},
        {"ns1", {"--mode", "ns1"}, "107-", ""},
        {"soap12", {"--mode", "soap12"}, "107-", ""},
        {"escapado", {"--mode", "escaped"}, "107-", ""},
        {"sem resultado",
         {"--mode", "noresult"},
         "Nao foi possivel fazer a consulta do servico",
         ""},
        {"conexao derrubada", {"--mode", "drop"}, prefixo, ""},
    };
    teste::Simulador sim;
    // The time limit is 2 s, so the 30-second delay must end as a timeout, and the 20-second bound
    // below shows the run does not wait for the server.
    Configurar(sim, 2);
    for (const auto& caso : casos) {
        // --count 1 limits each rule to one call, so every case starts from a simulator that
        // answers normally.
        std::vector<std::string> regra{"misbehave", "--service", "status", "--count", "1"};
        regra.insert(regra.end(), caso.regra.begin(), caso.regra.end());
        sim.Simctl(regra);
        auto inicio = std::chrono::steady_clock::now();
        inst.Executar({"/STATUS"});
        auto segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio);
        EXPECT_LT(segundos.count(), 20) << caso.nome;
        std::string linha = Resultado();
        // With an empty contem, find returns 0, so only the start of the message is checked for
        // those cases.
        std::string mensagem = Aparar(linha.substr(83));
        EXPECT_EQ(mensagem.rfind(caso.inicio, 0), 0u) << caso.nome << ": " << linha;
        EXPECT_NE(linha.find(caso.contem), std::string::npos) << caso.nome << ": " << linha;
    }
}

TEST_F(ConsultasTest, UnreachableServerGivesTheTransportFailure) {
    std::string endereco;
    {
        teste::Simulador parado;
        Configurar(parado);
    }
    inst.Executar({"/STATUS"});
    // The transport's connection failure follows the service prefix and is checked by its start
    // only.
    EXPECT_EQ(Mensagem().rfind("WebService Consulta Status servico: Conex", 0), 0u) << Resultado();
    EXPECT_NE(Log().find("WebService Consulta Status servico: "), std::string::npos);
}

TEST_F(ConsultasTest, ServerOfAnotherAuthorityIsRefusedBeforeAnyRequest) {
    teste::Simulador sim;
    // The configured authority is not the one that signed the simulator's certificate, so the
    // connection is refused.
    Configurar(sim, 10, "outra.crt");
    inst.Executar({"/STATUS"});
    EXPECT_EQ(Mensagem().rfind("WebService Consulta Status servico: ", 0), 0u) << Resultado();
    // The simulator's list of calls has no status request, so nothing reached it.
    EXPECT_EQ(sim.Simctl({"calls"}).find("status"), std::string::npos);
}

TEST_F(ConsultasTest, NoClientCertificateNothingIsSent) {
    teste::Simulador sim;
    Configurar(sim);
    // The certificate is removed after installation, so the engine finds none in its store.
    fs::remove(inst.Caminho("Certificados/emitente.pfx"));
    inst.Executar({"/CONSULTARMDFE", "43240312345678000195580010000015231482135769"});
    EXPECT_EQ(Mensagem().rfind("Certificado Digital nao encontrado!", 0), 0u) << Resultado();
    EXPECT_EQ(sim.Simctl({"calls"}).find("consultation"), std::string::npos);
}

TEST_F(ConsultasTest, ConsultationOfAnAuthorisedAndAnUnknownManifest) {
    teste::Simulador sim;
    Configurar(sim);
    std::string chave = AutorizarExemplo(sim);
    inst.Executar({"/CONSULTARMDFE", chave});
    std::string linha = Resultado();
    EXPECT_EQ(linha.substr(22, 16), "CONSULTAR       ");
    EXPECT_EQ(linha.substr(38, 44), chave);
    EXPECT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e") << linha;
    // The protocol occupies 18 columns from 203 and holds 15 digits when present.
    std::string protocolo = Aparar(linha.substr(203, 18));
    EXPECT_EQ(protocolo.size(), 15u) << linha;
    EXPECT_NE(sim.Simctl({"show", chave}).find(protocolo), std::string::npos);

    // The first 30 characters of the real key are kept and 13 nines added to reach 43, then the
    // computed check digit makes a key that passes validation but the simulator does not hold.
    std::string desconhecida = chave.substr(0, 30) + "9999999999999";
    desconhecida += std::to_string(DigitoVerificadorChave(desconhecida).digito);
    inst.Executar({"/CONSULTARMDFE", desconhecida});
    EXPECT_EQ(Resultado().substr(38, 44), desconhecida);
    // An unknown manifest leaves the protocol column blank.
    EXPECT_EQ(Aparar(Resultado().substr(203, 18)), "");
    // The message still starts with a status code, only not 100.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(Mensagem()[0]))) << Resultado();
    EXPECT_NE(Mensagem().substr(0, 4), "100-") << Resultado();
    EXPECT_NE(Log().find(desconhecida), std::string::npos);
}

TEST_F(ConsultasTest, DamdfeOfAStoredManifestShowsWhatTheAuthoritySays) {
    teste::Simulador sim;
    Configurar(sim);
    std::string chave = AutorizarExemplo(sim);
    std::string protocolo = sim.Simctl({"show", chave});
    // The copy has the extension in mixed case, and the command accepts it.
    fs::copy_file(inst.Caminho("salvar/" + chave + "-mdfe.xml"), inst.Caminho("Manifesto.Xml"));
    // The result file is removed so the line read next can only come from the reprint.
    fs::remove(inst.Caminho("resultado.txt"));

    inst.Executar({"/GERARDAMDFE", inst.Caminho("Manifesto.Xml")});
    std::string linha = Resultado();
    EXPECT_EQ(linha.substr(22, 16), "GERARDAMDFE     ");
    EXPECT_EQ(Mensagem(), "OK -DAMDFe gerado com sucesso") << linha;
    // Ten characters from column 222, the first of them a digit.
    EXPECT_EQ(linha.substr(222, 10).size(), 10u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(linha[222]))) << linha;
    const std::string pdf = inst.Caminho("pdf/" + chave + ".pdf");
    ASSERT_TRUE(fs::exists(pdf));
    auto texto = teste::Executar({"pdftotext", "-layout", pdf, "-"});
    // The PDF shows the key in groups of four digits.
    EXPECT_NE(texto.saida.find(chave.substr(0, 4) + " " + chave.substr(4, 4)), std::string::npos)
        << texto.saida;
    // The simulator's report carries the protocol as "nprot": " followed by 15 digits, and 10 is
    // the length of that prefix.
    auto numero = protocolo.find("\"nprot\": \"");
    ASSERT_NE(numero, std::string::npos) << protocolo;
    EXPECT_NE(texto.saida.find(protocolo.substr(numero + 10, 15)), std::string::npos)
        << texto.saida;
    // Every command run leaves its line in the log.
    EXPECT_NE(
        Log().find("GERARDAMDFE     " + std::string(45, ' ') + "OK -DAMDFe gerado com sucesso"),
        std::string::npos)
        << Log();
}

// A manifest that another program issued, with several contracting parties, payment in
// instalments to a PIX key and dangerous goods, prints like any other.
TEST_F(ConsultasTest, DamdfeOfAnotherIssuersManifestWithPaymentsIsRendered) {
    teste::Simulador sim;
    Configurar(sim);
    // The key of the manifest stored in the data file.
    const std::string chave = "43240312345678000195580010000020241314159260";
    fs::copy_file(std::string(TRAVIO_SOURCE_DIR) + "/tests/dados/mdfe-outro-emissor-procMDFe.xml",
                  inst.Caminho("outro.xml"));
    auto r = inst.Executar({"/GERARDAMDFE", inst.Caminho("outro.xml")});
    EXPECT_EQ(Mensagem(), "OK -DAMDFe gerado com sucesso") << Resultado() << r.saida;
    const std::string pdf = inst.Caminho("pdf/" + chave + ".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << r.saida;
    const std::string texto = teste::Executar({"pdftotext", "-layout", pdf, "-"}).saida;
    // The key's first groups, a vehicle plate and names of the parties must all appear in the
    // text.
    for (const std::string& esperado :
         {chave.substr(0, 4) + " " + chave.substr(4, 4), std::string("IWA3B45"),
          std::string("João da Silva"), std::string("Transportes Exemplo Ltda")}) {
        EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
    }
}

// The DAMDFE printed after the issue and one printed again from the stored record read alike.
TEST_F(ConsultasTest, ReprintShowsTheSameTextAsTheFirstPrint) {
    teste::Simulador sim;
    // The Sistema name is printed after the program's own name in the DAMDFE.
    Configurar(sim, 10, "ca.pem", "[Geral]\r\nSistema=ERP Frota\r\n");
    const std::string chave = AutorizarExemplo(sim);
    const std::string pdf = inst.Caminho("pdf/" + chave + ".pdf");
    const std::string primeira = teste::Executar({"pdftotext", "-layout", pdf, "-"}).saida;
    EXPECT_NE(primeira.find("Travio 3b.01/ERP Frota"), std::string::npos) << primeira;
    EXPECT_NE(primeira.find("1500, Sala 301"), std::string::npos) << primeira;
    EXPECT_NE(primeira.find("CEP 90220-005"), std::string::npos) << primeira;
    // The reprint reads the processed record and writes the same PDF path, so both texts come from
    // one file read twice.
    fs::copy_file(inst.Caminho("xml/" + chave + "-mdfe.xml"), inst.Caminho("copia.xml"));
    inst.Executar({"/GERARDAMDFE", inst.Caminho("copia.xml")});
    ASSERT_EQ(Mensagem(), "OK -DAMDFe gerado com sucesso") << Resultado();
    const std::string segunda = teste::Executar({"pdftotext", "-layout", pdf, "-"}).saida;
    EXPECT_EQ(segunda, primeira);
}

// With the outcome on the console there is no ".err" file to write: the failure is told there.
TEST_F(ConsultasTest, EmailFailureWithTheOutcomeOnTheConsoleIsPrinted) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string chave = AutorizarExemplo(sim);
    // ArquivoSaidaPadrao is left empty so the outcome goes to the console, and the [Email] section
    // has an empty Port.
    inst.GravarConfiguracao(
        Substituir(Instalacao::ConfiguracaoBasica(inst.Pasta()),
                   "ArquivoSaidaPadrao=" + inst.Pasta() + "resultado.txt", "ArquivoSaidaPadrao=") +
        "[WebService]\r\nUF=RS\r\nAmbiente=2\r\nEnderecoHomologacao=" + sim.Endereco() +
        "\r\nCACertificados=" + teste::PastaCertificadosTeste() +
        "/ca.pem\r\n[Email]\r\nHost=127.0.0.1\r\nPort=\r\n");
    auto r = inst.Executar(
        {"/GERARDAMDFE", inst.Caminho("xml/" + chave + "-mdfe.xml"), "-EMAIL", "a@x.com.br"});
    EXPECT_NE(r.saida.find("OK -DAMDFe gerado com sucesso"), std::string::npos) << r.saida;
    // The e-mail failure is printed as a warning after the success line.
    EXPECT_NE(r.saida.find("Aviso: e-mail nao enviado: [Email] Port: '' não é um número de porta "
                           "válido\n"),
              std::string::npos)
        << r.saida;
}

// A manifest the authority does not hold prints as what it is: no fiscal document.
TEST_F(ConsultasTest, DamdfeOfAManifestNeverAuthorisedSaysSo) {
    teste::Simulador sim;
    Configurar(sim);
    // The TXT description was never sent, so the PDF name is not known in advance and the loop
    // takes what the folder holds.
    inst.Executar({"/GERARDAMDFE", kExemplo});
    std::string pdf;
    for (const auto& entrada : fs::directory_iterator(inst.Caminho("pdf"))) {
        pdf = entrada.path().string();
    }
    ASSERT_FALSE(pdf.empty()) << Resultado();
    auto texto = teste::Executar({"pdftotext", "-layout", pdf, "-"});
    EXPECT_NE(texto.saida.find("SEM VALOR FISCAL"), std::string::npos) << texto.saida;
}

TEST_F(ConsultasTest, DamdfeCommandFailures) {
    std::string assinado;
    {
        teste::Simulador parado;
        Configurar(parado);
    }
    // With no authoriser to send to, the issue stops after storing the signed manifest.
    inst.Executar({"/EMITIRMDF", kExemplo});
    // The signed manifest is stored under salvar/ even though the send failed.
    assinado = inst.Caminho("salvar/" + Resultado().substr(38, 44) + "-mdfe.xml");
    inst.Executar({"/GERARDAMDFE", assinado});
    // Printing a signed manifest asks the authority first; the connection fails and no PDF is
    // made.
    EXPECT_EQ(Mensagem().rfind("Conex", 0), 0u) << Resultado();
    EXPECT_TRUE(fs::is_empty(inst.Caminho("pdf")) || !fs::exists(inst.Caminho("pdf")));

    auto semArgumento = inst.Executar({"/GERARDAMDFE"});
    EXPECT_NE(semArgumento.saida.find("[ERRO]: Obrigatorio informar o arquivo XML"),
              std::string::npos);
    auto semArquivo = inst.Executar({"/GERARDAMDFE", inst.Caminho("nada.xml")});
    EXPECT_NE(
        semArquivo.saida.find("[ERRO]: Arquivo " + inst.Caminho("nada.xml") + " nao encontrado"),
        std::string::npos);
    // None of these failures leaves a result file, not even the one the earlier runs wrote.
    EXPECT_FALSE(fs::exists(inst.Caminho("resultado.txt")));
}

TEST_F(ConsultasTest, DamdfeNeedsTheAuthoritysWordAndKeepsTheSignedManifest) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string chave = AutorizarExemplo(sim);
    const std::string assinado = LerTudo(inst.Caminho("salvar/" + chave + "-mdfe.xml"));
    const std::string pdf = LerTudo(inst.Caminho("pdf/" + chave + ".pdf"));
    fs::copy_file(inst.Caminho("xml/" + chave + "-mdfe.xml"), inst.Caminho("Manifesto.xml"));

    // A consultation that brings no status code: no success, and the PDF is not replaced.
    for (const std::string modo : {"fault", "noresult"}) {
        SCOPED_TRACE(modo);
        // A consultation that faults or brings no result must not pass for success.
        sim.Simctl({"misbehave", "--service", "consultation", "--mode", modo});
        inst.Executar({"/GERARDAMDFE", inst.Caminho("Manifesto.xml")});
        EXPECT_NE(Mensagem().rfind("OK", 0), 0u) << Resultado();
        EXPECT_NE(Mensagem(), "") << Resultado();
        // The PDF written at the issue stays byte for byte the same.
        EXPECT_EQ(LerTudo(inst.Caminho("pdf/" + chave + ".pdf")), pdf);
    }

    // The DAMDFE of the description: its unsigned XML lies beside the signed one, which stays.
    inst.Executar({"/GERARDAMDFE", kExemplo});
    EXPECT_EQ(Mensagem(), "OK -DAMDFe gerado com sucesso") << Resultado();
    EXPECT_EQ(LerTudo(inst.Caminho("salvar/" + chave + "-mdfe.xml")), assinado);
    const std::string semAssinatura =
        LerTudo(inst.Caminho("salvar/" + chave + "-mdfe-nao-assinado.xml"));
    EXPECT_EQ(semAssinatura.rfind("<MDFe", 0), 0u);
    EXPECT_EQ(semAssinatura.find("<Signature"), std::string::npos);
}

// With both events present, the protocol is that of the event matching the situation, 110111 for
// 101 and 110112 for 132, in either order. A 135 takes its banner from the event's type, and 100
// with no events keeps 100 and no protocol.
TEST(SituacaoDosEventos, BannerAndProtocolComeFromTheEventOfTheSituation) {
    const auto evento = [](const std::string& tipo, const std::string& nProt) {
        return "<procEventoMDFe versao=\"3.00\"><retEventoMDFe versao=\"3.00\"><infEvento>"
               "<cStat>135</cStat><tpEvento>" +
               tipo + "</tpEvento><nProt>" + nProt +
               "</nProt></infEvento></retEventoMDFe></procEventoMDFe>";
    };
    const std::string encerramento = evento("110112", "943000000000011");
    const std::string cancelamento = evento("110111", "943000000000022");
    struct Caso {
        int cStat;
        std::string eventos;
        int banner;
        std::string protocolo;
    };
    const Caso casos[] = {
        {101, encerramento + cancelamento, 101, "943000000000022"},
        {132, cancelamento + encerramento, 132, "943000000000011"},
        {135, cancelamento, 101, "943000000000022"},
        {135, encerramento, 132, "943000000000011"},
        {100, "", 100, ""},
    };
    for (const Caso& caso : casos) {
        TKoraCTe motor("12345678000195");
        TCTeConsulta& consulta = motor.Servicos.Consulta;
        consulta.cStat = caso.cStat;
        consulta.RetornoXML = "<retConsSitMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\">" +
                              caso.eventos + "</retConsSitMDFe>";
        // What the reader keeps of the answer: the first event's protocol.
        consulta.retCancEncMDFe =
            caso.eventos.empty() ? "" : caso.eventos.substr(caso.eventos.find("<nProt>") + 7, 15);
        const SituacaoPorEventos situacao = SituacaoDosEventos(consulta);
        EXPECT_EQ(situacao.cStat, caso.banner) << caso.cStat;
        EXPECT_EQ(situacao.nProtEvento, caso.protocolo) << caso.cStat;
    }
}

// A fake transport returns one SOAP 1.2 answer per case, and the outcome is cStat joined to
// xMotivo by a hyphen. The exception is a 135 whose event is a cancellation (110111), whose text
// is rewritten. The stored protocol is the authorisation's 943000000000001, never the event's, and
// is empty when the answer has no groups.
TEST(ConsultarMDFe, OutcomeOfEachSituation) {
    const std::string chave = "43240312345678000195580010000015231482135769";
    auto evento = [&](const std::string& tipo) {
        return "<procEventoMDFe versao=\"3.00\"><retEventoMDFe versao=\"3.00\"><infEvento>"
               "<tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>135</cStat><xMotivo>Evento "
               "registrado</xMotivo><chMDFe>" +
               chave + "</chMDFe><tpEvento>" + tipo +
               "</tpEvento><nProt>943000000000002</nProt></infEvento></retEventoMDFe>"
               "</procEventoMDFe>";
    };
    const std::string protocolo =
        "<protMDFe versao=\"3.00\"><infProt><tpAmb>2</tpAmb><verAplic>RS</verAplic><chMDFe>" +
        chave +
        "</chMDFe><dhRecbto>2026-12-01T08:00:00-03:00</dhRecbto><nProt>943000000000001"
        "</nProt><cStat>100</cStat><xMotivo>Autorizado</xMotivo></infProt></protMDFe>";
    struct Caso {
        std::string cStat, xMotivo, grupos, esperado, protocolo;
    };
    const Caso casos[] = {
        {"100", "Autorizado o uso do MDF-e", protocolo, "100-Autorizado o uso do MDF-e",
         "943000000000001"},
        {"101", "Cancelamento de MDF-e homologado", protocolo + evento("110111"),
         "101-Cancelamento de MDF-e homologado", "943000000000001"},
        {"132", "Encerramento de MDF-e homologado", protocolo + evento("110112"),
         "132-Encerramento de MDF-e homologado", "943000000000001"},
        {"135", "Evento registrado", protocolo + evento("110111"),
         "135-Evento [de cancelamento] registrado e vinculado a MDF-e", "943000000000001"},
        {"135", "Evento registrado e vinculado a MDF-e", protocolo + evento("110112"),
         "135-Evento registrado e vinculado a MDF-e", "943000000000001"},
        {"217", "Rejeicao: MDF-e nao consta na base de dados da SEFAZ", "",
         "217-Rejeicao: MDF-e nao consta na base de dados da SEFAZ", ""},
    };
    for (const auto& caso : casos) {
        TKoraCTe motor("12345678000195");
        // The transport is handed a client certificate, so the engine is pointed at the test store
        // and its password.
        motor.Configuracoes.Certificados.Repositorio = teste::PastaCertificadosTeste();
        motor.Configuracoes.Certificados.Senha = teste::kSenhaCertificados;
        const std::string corpo =
            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
            "<mdfeConsultaMDFResult xmlns=\"http://www.portalfiscal.inf.br/mdfe/wsdl/"
            "MDFeConsulta\"><retConsSitMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\" "
            "versao=\"3.00\"><tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>" +
            caso.cStat + "</cStat><xMotivo>" + caso.xMotivo + "</xMotivo><cUF>43</cUF>" +
            caso.grupos + "</retConsSitMDFe></mdfeConsultaMDFResult></soap:Body></soap:Envelope>";
        motor.Servicos.DefinirTransporte([&](const RequisicaoHttps&, const CertificadoDigital&) {
            return RespostaHttps{200, "OK", "application/soap+xml", corpo};
        });
        EXPECT_EQ(ConsultarMDFe(motor, chave), caso.esperado) << caso.cStat;
        EXPECT_EQ(motor.Servicos.Consulta.Protocolo, caso.protocolo) << caso.cStat;
    }
}

// A mail server that accepts (starttls) and one that drops the connection are each tried; the
// DAMDFE outcome is the same either way.
TEST_F(ConsultasTest, DamdfeIsEmailedAndAFailedEmailLeavesTheOutcomeAlone) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string chave = AutorizarExemplo(sim);
    fs::copy_file(inst.Caminho("salvar/" + chave + "-mdfe.xml"), inst.Caminho("Manifesto.Xml"));
    const std::string senha = "senha-do-smtp";
    for (const std::string modo : {"starttls", "drop"}) {
        SCOPED_TRACE(modo);
        teste::ServidorSmtp smtp(modo, {"--user", "mdfe", "--password", senha});
        // The configuration is rewritten on each pass with the new server's port.
        Configurar(sim, 10, "ca.pem",
                   "[Email]\r\nSSL=N\r\nHost=127.0.0.1\r\nPort=" + std::to_string(smtp.Porta()) +
                       "\r\nUser=mdfe\r\nPass=" + senha +
                       "\r\nEmail=mdfe@transportes.com.br\r\nNome=Transportes\r\n"
                       "Assunto=MDF-e :nmdf\r\nMensagem=Segue o DAMDFE.\r\n"
                       "Destinatarios=fiscal@cliente.com.br\r\nCACertificados=" +
                       teste::PastaCertificadosTeste() + "/ca.pem\r\n");

        // The two addresses differ only in case and are sent once, followed by the configured
        // recipient.
        auto saida = inst.Executar(
            {"/GERARDAMDFE", inst.Caminho("Manifesto.Xml"), "-EMAIL", "a@x.com.br;A@x.com.br"});
        EXPECT_EQ(Mensagem(), "OK -DAMDFe gerado com sucesso") << Resultado();
        // The SMTP password never reaches the console.
        EXPECT_EQ(saida.saida.find(senha), std::string::npos);
        const auto mensagens = smtp.Mensagens();
        if (modo == "drop") {
            EXPECT_TRUE(mensagens.empty());
            // The mail failure goes to resultado.err, naming the host but not the password.
            const std::string erro = LerTudo(inst.Caminho("resultado.err"));
            EXPECT_NE(erro.find("127.0.0.1"), std::string::npos) << erro;
            EXPECT_EQ(erro.find(senha), std::string::npos) << erro;
            continue;
        }
        EXPECT_FALSE(fs::exists(inst.Caminho("resultado.err")))
            << LerTudo(inst.Caminho("resultado.err"));
        ASSERT_EQ(mensagens.size(), 1u) << smtp.Registro();
        EXPECT_EQ(mensagens[0].destinatarios,
                  (std::vector<std::string>{"a@x.com.br", "fiscal@cliente.com.br"}));
        // :nmdf in the subject becomes the manifest number, the nine digits at key position 25,
        // without leading zeros.
        EXPECT_EQ(mensagens[0].assunto, "MDF-e " + std::to_string(std::stoi(chave.substr(25, 9))));
        // The PDF and the processed record that the issue stored.
        ASSERT_EQ(mensagens[0].anexos.size(), 2u);
        for (const auto& anexo : mensagens[0].anexos) {
            // The PDF comes from pdf/ and the other attachment from the processed records in xml/.
            const std::string local = anexo.nome == chave + ".pdf"
                                          ? inst.Caminho("pdf/" + anexo.nome)
                                          : inst.Caminho("xml/" + anexo.nome);
            EXPECT_EQ(anexo.conteudo, LerTudo(local)) << anexo.nome;
        }
        EXPECT_EQ(mensagens[0].anexos[0].nome.substr(0, 44), chave);
        EXPECT_EQ(mensagens[0].anexos[1].nome.substr(0, 44), chave);

        // The issue command mails the same way once the manifest is authorised (here again,
        // as a duplicate the consultation recovers).
        inst.Executar({"/EMITIRMDF", kExemplo, "-EMAIL", "b@x.com.br"});
        EXPECT_EQ(Mensagem().substr(0, 4), "100-") << Resultado();
        const auto depois = smtp.Mensagens();
        // Each pass has its own mail server, so it holds the print's message and this one.
        ASSERT_EQ(depois.size(), 2u) << smtp.Registro();
        EXPECT_EQ(depois[1].destinatarios,
                  (std::vector<std::string>{"b@x.com.br", "fiscal@cliente.com.br"}));
        EXPECT_EQ(depois[1].anexos.size(), 2u);
    }
}

}  // namespace
}  // namespace travio
