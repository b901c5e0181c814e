/*
 * Tests of /EMITIRMDF. EmitirTest configures an authoriser address where nothing listens, so each
 * run stops at the first send and the earlier steps can be checked: import of the txt, schema and
 * road-modal validation, signing, the signed copy kept under salvar, and error lines in the result
 * file and the log. EmitirNoSimuladorTest runs against the simulator instead and checks
 * authorisation, the processed XML and PDF, recovery of a duplicate through the consultation,
 * reuse of one connection per run and the reporting of refusals and broken answers. Both read the
 * key at column 38 and the message at column 83 of resultado.txt.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Charset.h"
#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/SemBrancos.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

// A long message runs on into continuation lines whose blanks move with the folding; compared
using teste::SemBrancos;

// The key of the example issued today without its check digit: RS, its year and month, the
// issuer's CNPJ, model 58, series 1, number 1523, normal emission, numeric code 48213576.
const std::string kInicioChave =
    "43" + teste::AnoMesDeHoje() + "1234567800019558001000001523148213576";
// The example txt dated today, so its key starts with the current year and month as in
// kInicioChave.
const std::string kExemplo = teste::CaminhoExemploDeHoje();

class EmitirTest : public ::testing::Test {
  protected:
    // No authoriser listens on the configured address, so a send fails at once and every
    // step before it can be looked at.
    void SetUp() override {
        // Runs before every EmitirTest, so each test starts from the basic configuration with no
        // authoriser reachable.
        inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) + kSemAutorizador);
        inst.InstalarCertificado("emitente.pfx");
    }
    // Port 1 on the loopback address refuses connections, so the first web service call fails at
    // once.
    static constexpr const char* kSemAutorizador =
        "[WebService]\r\nUF=RS\r\nAmbiente=2\r\nEnderecoHomologacao=https://127.0.0.1:1\r\n";
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    // Key column of the result line: 44 characters from column 38; tests often compare only the
    // first 43, leaving out the check digit.
    std::string Coluna3() const { return Resultado().substr(38, 44); }
    std::string Mensagem() const { return AnsiParaUtf8(Aparar(Resultado().substr(83, 100))); }
    // When de is empty the example is copied unchanged; otherwise the text is replaced before
    // writing. Returns the path inside the installation.
    std::string CopiarExemplo(const std::string& nome, const std::string& de = "",
                              const std::string& para = "") const {
        std::string texto = LerTudo(kExemplo);
        if (!de.empty()) {
            texto = Substituir(texto, de, para);
        }
        teste::GravarTudo(inst.Caminho(nome), texto);
        return inst.Caminho(nome);
    }
    // Validates a file against a schema from the project's schema folder; status 0 means it is
    // valid.
    teste::ResultadoProcesso Xmllint(const std::string& xsd, const std::string& arquivo) const {
        return teste::Executar({"xmllint", "--noout", "--schema",
                                std::string(TRAVIO_SCHEMAS_DIR) + "/" + xsd, arquivo});
    }

    Instalacao inst;
};

TEST_F(EmitirTest, MissingInputIsReportedOnTheConsoleOnly) {
    // A result file written beforehand shows that the run removes it when the input does not
    // exist.
    teste::GravarTudo(inst.Caminho("resultado.txt"), "100-Autorizado o uso do MDF-e\r\n");
    auto r = inst.Executar({"/EMITIRMDF", inst.Caminho("d'Avila.txt")});
    // The apostrophe in the name is doubled in the console message.
    EXPECT_NE(r.saida.find("[ERRO]: Arquivo '" + inst.Caminho("d''Avila.txt") +
                           "' informado nao existe\n"),
              std::string::npos)
        << r.saida;
    EXPECT_FALSE(fs::exists(inst.Caminho("resultado.txt")));
}

// No authoriser answers, so the run ends at the status call, after signing and storing.
TEST_F(EmitirTest, ExampleIsSignedValidatedAndStoredBeforeTheSend) {
    auto r = inst.Executar({"/EMITIRMDF", kExemplo});
    ASSERT_TRUE(fs::exists(inst.Caminho("resultado.txt"))) << r.saida;
    std::string chave = Coluna3();
    EXPECT_EQ(chave.substr(0, 43), kInicioChave) << Resultado();
    // The failure is the status call, which comes before the reception.
    EXPECT_EQ(Mensagem().rfind("ERRO: WebService Consulta Status servico: ", 0), 0u) << Resultado();
    // The failure is in the log as in the result file.
    EXPECT_EQ(LerTudo(inst.Caminho("travio.log")).substr(21), Resultado().substr(21));
    // Nothing reaches the processed folder without an authorisation.
    EXPECT_TRUE(!fs::exists(inst.Caminho("xml")) || fs::is_empty(inst.Caminho("xml")));

    // The signed copy is kept under salvar with the key in its name, whatever the send did.
    std::string assinado = inst.Caminho("salvar/" + chave + "-mdfe.xml");
    ASSERT_TRUE(fs::exists(assinado));
    auto verificacao = teste::Executar({"xmlsec1", "--verify", "--trusted-pem",
                                        teste::PastaCertificadosTeste() + "/ca.pem", "--id-attr:Id",
                                        "http://www.portalfiscal.inf.br/mdfe:infMDFe", assinado});
    EXPECT_EQ(verificacao.status, 0) << verificacao.saida;
    auto schema = Xmllint("mdfe_v3.00.xsd", assinado);
    EXPECT_EQ(schema.status, 0) << schema.saida;
}

TEST_F(EmitirTest, FileNamesReachTheFileSystemAsGiven) {
    // Each name holds non-ASCII bytes and is passed to the file system byte for byte; -AS sets the
    // result file path.
    for (const std::string nome : {"lat\xE9", "\xE6\xB8\x85\xE5\x8D\x95", "Jo\xC3\xA3o"}) {
        fs::copy_file(kExemplo, inst.Caminho(nome + ".txt"));
        std::string resultado = inst.Caminho(nome + "-resultado.txt");
        auto r = inst.Executar({"/EMITIRMDF", inst.Caminho(nome + ".txt"), "-AS", resultado});
        EXPECT_EQ(r.saida.find("informado nao existe"), std::string::npos) << r.saida;
        ASSERT_TRUE(fs::exists(resultado)) << nome << r.saida;
        // The 43 characters from column 38 are the key without its check digit.
        EXPECT_EQ(LerTudo(resultado).substr(38, 43), kInicioChave) << nome;
    }
}

TEST_F(EmitirTest, ImportFaultEndsInTheOutcomeLine) {
    // A total written with a thousands separator and a decimal comma cannot be imported.
    std::string txt =
        CopiarExemplo("ruim.txt", "TOT|2|0|3|0|185430.50|", "TOT|2|0|3|0|185.430,50|");
    inst.Executar({"/EMITIRMDF", txt, "-AS", inst.Caminho("saida/r.txt")});
    std::string linha = LerTudo(inst.Caminho("saida/r.txt"));
    EXPECT_NE(linha.find("ERRO: Erro ao importar linha TOT"), std::string::npos) << linha;
    EXPECT_NE(linha.find("185.430,50"), std::string::npos) << linha;
    // With -AS, the result goes only to the given path, which sits in a folder that did not exist
    // before.
    EXPECT_FALSE(fs::exists(inst.Caminho("resultado.txt")));
}

TEST_F(EmitirTest, BadVehicleFailsValidationBeforeAnythingIsSent) {
    // The document schema leaves the modal group open; only the road-modal schema sees this.
    std::string txt = CopiarExemplo("placa.txt", "|IWA3B45|", "|IWA-3B45|");
    inst.Executar({"/EMITIRMDF", txt});
    // Validation fails after the key is built, so the key still fills its column.
    EXPECT_EQ(Coluna3().substr(0, 43), kInicioChave) << Resultado();
    EXPECT_EQ(
        Mensagem().rfind(std::string("ERRO: Falha na validação dos dados do manifesto 1523"), 0),
        0u)
        << Resultado();
    // The plate is named in the message.
    EXPECT_NE(Resultado().find("placa"), std::string::npos) << Resultado();
    EXPECT_NE(LerTudo(inst.Caminho("travio.log")).find("ERRO: Falha na valida"), std::string::npos);
}

TEST_F(EmitirTest, DocumentSchemaFailureIsReportedTheSameWay) {
    // An unknown state in the unloading UF field breaks only the document schema.
    std::string txt = CopiarExemplo("uf.txt", "|RS|SP|", "|RS|XX|");
    inst.Executar({"/EMITIRMDF", txt});
    EXPECT_EQ(
        Mensagem().rfind(std::string("ERRO: Falha na validação dos dados do manifesto 1523"), 0),
        0u)
        << Resultado();
    // The message is folded into the result's columns, so the name may be split between lines.
    std::string semBrancos = Resultado();
    std::erase_if(semBrancos, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    EXPECT_NE(semBrancos.find("UFFim"), std::string::npos) << Resultado();
}

TEST_F(EmitirTest, MissingSchemaFolderNamesTheSchemaFile) {
    // Without the schema folder the run names the first schema file it looked for.
    fs::remove_all(inst.Caminho("Schemas"));
    inst.Executar({"/EMITIRMDF", kExemplo});
    EXPECT_NE(Resultado().find("ERRO: Arquivo de schema nao encontrado: " +
                               inst.Caminho("Schemas") + "/mdfe_v3.00.xsd"),
              std::string::npos)
        << Resultado();
}

TEST_F(EmitirTest, NoCertificateKeepsTheKeyInTheLine) {
    // Only a certificate of another CNPJ is left, and the message counts the files in the folder
    // and how many belong to another CNPJ.
    fs::remove(inst.Caminho("Certificados/emitente.pfx"));
    inst.InstalarCertificado("outra.pfx");
    inst.Executar({"/EMITIRMDF", kExemplo});
    EXPECT_EQ(Coluna3().substr(0, 43), kInicioChave);
    EXPECT_EQ(Mensagem().rfind("ERRO: Certificado Digital nao encontrado! (pasta ", 0), 0u)
        << Resultado();
    // Compared without blanks because the folder path may fold across continuation lines.
    EXPECT_NE(
        SemBrancos(Resultado())
            .find(SemBrancos(inst.Caminho("Certificados") + ": 1 arquivo; CNPJ 12345678000195; "
                                                            "1 de outro CNPJ)")),
        std::string::npos)
        << Resultado();
}

// The signed XML kept by a first run is given back as input.
TEST_F(EmitirTest, StoredXmlIsReadBackAndSignedAgain) {
    inst.Executar({"/EMITIRMDF", kExemplo});
    std::string chave = Coluna3();
    std::string copia = inst.Caminho("Manifesto.Xml");
    fs::copy_file(inst.Caminho("salvar/" + chave + "-mdfe.xml"), copia);
    // Removing the result file makes sure the next check reads this run's line.
    fs::remove(inst.Caminho("resultado.txt"));
    inst.Executar({"/EMITIRMDF", copia});
    // Read back from XML, the manifest keeps the same key and again reaches the status call.
    EXPECT_EQ(Coluna3(), chave) << Resultado();
    EXPECT_EQ(Mensagem().rfind("ERRO: WebService Consulta Status servico: ", 0), 0u) << Resultado();
}

TEST_F(EmitirTest, EmissionTimeWithoutOffsetTakesTheConfiguredOneWhateverTheServerZone) {
    struct Caso {
        const char* zona;
        std::string geral;
        std::string secoes;
        std::string dhEmi;
        std::string esperado;
    };
    // The example's emission time without any offset.
    const std::string semFuso = teste::DhEmiDeHoje();
    // A [TZD] rule: -04:00 before 01/01/2000 and -05:00 from then on; since today is later, -05:00
    // applies.
    const std::string regra = "[TZD]\r\nAntes=-04:00\r\nData=01/01/2000\r\nApartir=-05:00\r\n";
    const Caso casos[] = {
        {"UTC", "TZD=-03:00\r\n", "", semFuso, "-03:00"},
        {"Asia/Tokyo", "TZD=-03:00\r\n", "", semFuso, "-03:00"},
        {"UTC", "TZD=-03:00\r\n", regra, semFuso, "-05:00"},
        {"UTC", "TZD=-03:00\r\n", "", semFuso + "-02:00 ", "-02:00"},
        // No offset configured on a server outside Brazil: the issuer state's capital (RS).
        {"UTC", "", "", semFuso, "-03:00"},
        {"Asia/Tokyo", "", "[Emitente]\r\nUF=AC\r\n", semFuso, "-05:00"},
        {"America/Sao_Paulo", "", "", semFuso, "-03:00"},
    };
    for (const auto& caso : casos) {
        // [Geral] receives the case's TZD line; the extra sections follow the no-authoriser
        // section.
        inst.GravarConfiguracao(Substituir(Instalacao::ConfiguracaoBasica(inst.Pasta()),
                                           "[Geral]\r\n", "[Geral]\r\n" + caso.geral) +
                                kSemAutorizador + caso.secoes);
        // The example carries today's time with -03:00; it is swapped for the case's dhEmi.
        std::string txt =
            CopiarExemplo("fuso.txt", "|" + semFuso + "-03:00|", "|" + caso.dhEmi + "|");
        // Each case is a first issue: a manifest of this number left pending by the case before
        // with another time would have to be cleared up with the authority first.
        fs::remove_all(inst.Caminho("salvar/pendentes"));
        // TZ sets the run's server zone.
        inst.Executar({"/EMITIRMDF", txt}, {std::string("TZ=") + caso.zona});
        // The signed copy shows which offset the run put on dhEmi.
        std::string assinado = LerTudo(inst.Caminho("salvar/" + Coluna3() + "-mdfe.xml"));
        EXPECT_NE(assinado.find("<dhEmi>" + semFuso + caso.esperado + "</dhEmi>"),
                  std::string::npos)
            << caso.zona << " " << caso.geral << caso.secoes << caso.dhEmi << "\n"
            << Resultado();
    }
}

TEST_F(EmitirTest, StoredXmlThatCannotBeReadIsNeitherSignedNorSent) {
    inst.Executar({"/EMITIRMDF", kExemplo});
    // The signed XML of a normal run is the base of both unreadable cases.
    const std::string assinado = LerTudo(inst.Caminho("salvar/" + Coluna3() + "-mdfe.xml"));
    const size_t inicio = assinado.find("<vCarga>");
    ASSERT_NE(inicio, std::string::npos) << Resultado();
    // The original value runs from "<vCarga>" up to its closing tag, so only the number is
    // replaced.
    const std::string valor = assinado.substr(inicio, assinado.find("</vCarga>") - inicio);
    struct Caso {
        std::string nome;
        std::string texto;
        std::string motivo;
    };
    // One case has a value that is not a number, the other is cut in the middle and is no longer
    // well-formed XML.
    const Caso casos[] = {
        {"valor.xml", Substituir(assinado, valor, "<vCarga>185430.5x"),
         std::string("não pôde ser lido: '185430.5x' não é um número válido (tag vCarga)")},
        {"truncado.xml", assinado.substr(0, assinado.size() / 2),
         std::string("não é um XML válido: linha ")},
    };
    for (const auto& caso : casos) {
        // The salvar folder is emptied before each case, so the later emptiness check looks only
        // at this run.
        fs::remove_all(inst.Caminho("salvar"));
        fs::create_directories(inst.Caminho("salvar"));
        teste::GravarTudo(inst.Caminho(caso.nome), caso.texto);
        inst.Executar({"/EMITIRMDF", inst.Caminho(caso.nome)});
        EXPECT_EQ(Mensagem().rfind("ERRO: O arquivo XML " + inst.Caminho(caso.nome), 0), 0u)
            << Resultado();
        // The reason is turned into ANSI, the result file's encoding, before the blank-free
        // search.
        EXPECT_NE(SemBrancos(Resultado()).find(SemBrancos(Utf8ParaAnsi(caso.motivo))),
                  std::string::npos)
            << Resultado();
        // No key is read, so the key column stays blank.
        EXPECT_EQ(Aparar(Coluna3()), "") << Resultado();
        EXPECT_TRUE(fs::is_empty(inst.Caminho("salvar"))) << caso.nome;
    }
}

// Issues against the authoriser simulator, which keeps what it authorised between runs.
class EmitirNoSimuladorTest : public EmitirTest {
  protected:
    // Empty on purpose, so the no-authoriser configuration is not written; each test calls
    // Configurar with its simulator.
    void SetUp() override {}
    // The time limit goes into the simulator's web service section; the test of slow answers
    // passes 2.
    void Configurar(const teste::Simulador& sim, int tempoLimite = 10) {
        inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) +
                                sim.SecaoWebService(tempoLimite));
        inst.InstalarCertificado("emitente.pfx");
    }
    std::string Coluna(size_t inicio, size_t largura) const {
        return Aparar(Resultado().substr(inicio, largura));
    }
    // A folder that does not exist counts as empty.
    bool Vazia(const std::string& pasta) const {
        return !fs::exists(inst.Caminho(pasta)) || fs::is_empty(inst.Caminho(pasta));
    }
    std::string Processado(const std::string& chave) const {
        return inst.Caminho("xml/" + chave + "-mdfe.xml");
    }
    // The ASSERT only leaves this helper, so the caller continues even when the processed file is
    // absent.
    void ExigirProcessadoValido(const std::string& chave) const {
        const std::string arquivo = Processado(chave);
        ASSERT_TRUE(fs::exists(arquivo)) << Resultado();
        // The processed file must pass the protocol-wrapper schema and keep a signature the test
        // CA verifies.
        auto schema = Xmllint("procMDFe_v3.00.xsd", arquivo);
        EXPECT_EQ(schema.status, 0) << schema.saida;
        auto assinatura = teste::Executar(
            {"xmlsec1", "--verify", "--trusted-pem", teste::PastaCertificadosTeste() + "/ca.pem",
             "--id-attr:Id", "http://www.portalfiscal.inf.br/mdfe:infMDFe", arquivo});
        EXPECT_EQ(assinatura.status, 0) << assinatura.saida;
    }
};

TEST_F(EmitirNoSimuladorTest, AuthorisedManifestIsStoredRenderedAndReported) {
    teste::Simulador sim;
    Configurar(sim);
    auto r = inst.Executar({"/EMITIRMDF", kExemplo});
    const std::string chave = Coluna3();
    EXPECT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e")
        << Resultado() << r.saida << sim.Registro();
    // The protocol column is trimmed; an authorised line carries a 15-character protocol.
    const std::string protocolo = Coluna(203, 18);
    EXPECT_EQ(protocolo.size(), 15u) << Resultado();
    EXPECT_NE(sim.Simctl({"show", chave}).find(protocolo), std::string::npos);
    // The certificate's expiry, as day, month, year and time.
    const std::string validade = Resultado().substr(222, 19);
    // Characters 2, 5 and 13 are the separators of "dd/mm/yyyy hh:mm:ss".
    EXPECT_EQ(validade[2], '/') << Resultado();
    EXPECT_EQ(validade[5], '/') << Resultado();
    EXPECT_EQ(validade[13], ':') << Resultado();
    // The log keeps the line from column 20 for 200 characters.
    EXPECT_NE(LerTudo(inst.Caminho("travio.log")).find(Resultado().substr(20, 200)),
              std::string::npos);

    ExigirProcessadoValido(chave);
    const std::string processado = LerTudo(Processado(chave));
    EXPECT_NE(processado.find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
    EXPECT_NE(processado.find("<mdfeProc xmlns=\"http://www.portalfiscal.inf.br/mdfe\" "
                              "versao=\"3.00\">"),
              std::string::npos);

    const std::string pdf = inst.Caminho("pdf/" + chave + ".pdf");
    ASSERT_TRUE(fs::exists(pdf));
    // -layout keeps the PDF's columns so the protocol stays in one piece.
    auto texto = teste::Executar({"pdftotext", "-layout", pdf, "-"});
    EXPECT_NE(texto.saida.find(protocolo), std::string::npos) << texto.saida;
}

// Every road record of the layout at once: contracting parties, payments in the three bank
// forms, instalments, road seals, redeliveries and dangerous goods.
TEST_F(EmitirNoSimuladorTest, ManifestWithEveryRoadGroupIsAuthorisedAndStored) {
    teste::Simulador sim;
    Configurar(sim);
    // Issued today, as a caller would.
    teste::GravarTudo(inst.Caminho("grupos.txt"),
                      Substituir(LerTudo(std::string(TRAVIO_SOURCE_DIR) +
                                         "/tests/dados/manifesto-grupos-rodoviarios.txt"),
                                 teste::kDhEmiExemplo, teste::DhEmiDeHoje() + "-03:00"));
    // The txt carries today's emission, so no date rule of the authority stops it.
    auto r = inst.Executar({"/EMITIRMDF", inst.Caminho("grupos.txt")});
    EXPECT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e")
        << Resultado() << r.saida << sim.Registro();
    const std::string chave = Coluna3();
    ExigirProcessadoValido(chave);

    const std::string processado = LerTudo(Processado(chave));
    // Only the end tag is asserted before the cut.
    const std::size_t inicio = processado.find("<rodo>");
    const std::size_t fim = processado.find("</rodo>");
    ASSERT_NE(fim, std::string::npos) << processado;
    // The text from after "<rodo>" through "</rodo>" gets an opening tag with the namespace, so
    // the road-modal schema can validate it alone. With inicio 100 and fim 500 the substring
    // starts at 106 and ends at 507 exclusive, which includes the 7 characters of "</rodo>".
    teste::GravarTudo(inst.Caminho("rodo.xml"),
                      "<rodo xmlns=\"http://www.portalfiscal.inf.br/mdfe\">" +
                          processado.substr(inicio + 6, fim + 7 - inicio - 6));
    auto modal = Xmllint("mdfeModalRodoviario_v3.00.xsd", inst.Caminho("rodo.xml"));
    EXPECT_EQ(modal.status, 0) << modal.saida;

    // The authority keeps what it was sent, new groups included.
    const std::string recebido = sim.Simctl({"xml", chave});
    // Each group must be present in what the simulator stored, not only in the local copy.
    for (const char* grupo : {"<infPag>", "<infPrazo>", "<PIX>", "<lacRodo>", "<peri>",
                              "<indReentrega>1</indReentrega>", "<dhIniViagem>"}) {
        EXPECT_NE(recebido.find(grupo), std::string::npos) << grupo;
    }
}

// The full-load example of the README, exactly as printed there.
TEST_F(EmitirNoSimuladorTest, FullLoadExampleOfTheReadmeIsAuthorised) {
    // The test reads the example straight from the README, so a change there changes what is
    // issued here.
    const std::string leiaMe = LerTudo(std::string(TRAVIO_SOURCE_DIR) + "/README.md");
    const std::size_t secao = leiaMe.find("### A full load under the 2025 rules");
    ASSERT_NE(secao, std::string::npos);
    const std::string abertura = "```text\n";
    // The example is the first text block after the heading, ending at the next fence.
    const std::size_t inicio = leiaMe.find(abertura, secao) + abertura.size();
    const std::size_t fim = leiaMe.find("```", inicio);
    ASSERT_NE(fim, std::string::npos);
    const std::string exemplo = leiaMe.substr(inicio, fim - inicio);
    // Makes sure the block found is the one with the payment record.
    EXPECT_NE(exemplo.find("INFMODAL.RODO.INFPAG|"), std::string::npos);
    // Issued today, as a caller would.
    teste::GravarTudo(inst.Caminho("lotacao.txt"),
                      Substituir(exemplo, teste::kDhEmiExemplo, teste::DhEmiDeHoje() + "-03:00"));

    teste::Simulador sim;
    Configurar(sim);
    auto r = inst.Executar({"/EMITIRMDF", inst.Caminho("lotacao.txt")});
    EXPECT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e")
        << Resultado() << r.saida << sim.Registro();
    const std::string chave = Coluna3();
    ExigirProcessadoValido(chave);
    const std::string processado = LerTudo(Processado(chave));
    // Checks fields from the example's product, load, document count, payment and contracting
    // groups in the processed XML.
    for (const char* esperado :
         {"<NCM>94036000</NCM>", "<infLotacao>", "<qNFe>1</qNFe>",
          "<PIX>financeiro@serragaucha.com.br</PIX>", "<CNPJ>11222333000181</CNPJ><xContato>"}) {
        EXPECT_NE(processado.find(esperado), std::string::npos) << esperado;
    }
}

TEST_F(EmitirNoSimuladorTest, ManifestSentAgainIsRecoveredThroughTheConsultation) {
    teste::Simulador sim;
    Configurar(sim);
    inst.Executar({"/EMITIRMDF", kExemplo});
    const std::string chave = Coluna3();
    const std::string protocolo = Coluna(203, 18);
    ASSERT_EQ(protocolo.size(), 15u) << Resultado();

    // This installation lost its record: only the authority knows the manifest now.
    fs::remove(Processado(chave));
    auto r = inst.Executar({"/EMITIRMDF", kExemplo});
    EXPECT_EQ(Coluna3(), chave);
    EXPECT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e") << Resultado() << r.saida;
    // The rerun must end with the same protocol as the first authorisation.
    EXPECT_EQ(Coluna(203, 18), protocolo) << Resultado();
    const std::string chamadas = sim.Simctl({"calls"});
    // The call log must show 204 and a consultation call, the path by which the second run
    // recovered the manifest.
    EXPECT_NE(chamadas.find("204"), std::string::npos) << chamadas;
    EXPECT_NE(chamadas.find("consultation"), std::string::npos) << chamadas;
    ExigirProcessadoValido(chave);
    EXPECT_NE(LerTudo(Processado(chave)).find("<nProt>" + protocolo + "</nProt>"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(inst.Caminho("pdf/" + chave + ".pdf")));
}

// getline yields each piece between separators; a trailing separator adds no empty piece, and
// empty text gives no pieces.
std::vector<std::string> Dividir(const std::string& texto, char separador) {
    std::vector<std::string> partes;
    std::istringstream entrada(texto);
    for (std::string parte; std::getline(entrada, parte, separador);) {
        partes.push_back(parte);
    }
    return partes;
}

// The calls the simulator logged after the first `desde`, each as its service and the number of
// the connection it came on.
std::vector<std::pair<std::string, std::string>> ChamadasComConexao(const teste::Simulador& sim,
                                                                    size_t desde = 0) {
    // The log lines are tab-separated: field 2 is the service and field 7 the connection number;
    // lines with any other field count are skipped.
    std::vector<std::pair<std::string, std::string>> chamadas;
    const std::vector<std::string> linhas = Dividir(Aparar(sim.Simctl({"calls"})), '\n');
    for (size_t i = desde; i < linhas.size(); ++i) {
        const std::vector<std::string> campos = Dividir(linhas[i], '\t');
        if (campos.size() == 8) {
            chamadas.emplace_back(campos[2], campos[7]);
        }
    }
    return chamadas;
}

TEST_F(EmitirNoSimuladorTest, EveryCallOfARunGoesOverOneConnection) {
    teste::Simulador sim;
    Configurar(sim);
    inst.Executar({"/EMITIRMDF", kExemplo});
    ASSERT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e") << Resultado();
    const auto primeira = ChamadasComConexao(sim);
    // A first issue makes exactly a status call and a reception, both on the same connection.
    ASSERT_EQ(primeira.size(), 2u);
    EXPECT_EQ(primeira[0].first, "status");
    EXPECT_EQ(primeira[1].first, "reception");
    EXPECT_EQ(primeira[0].second, primeira[1].second);

    // Status, a duplicate reception and the consultation that recovers it: still one.
    fs::remove(Processado(Coluna3()));
    inst.Executar({"/EMITIRMDF", kExemplo});
    ASSERT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e") << Resultado();
    const auto segunda = ChamadasComConexao(sim, primeira.size());
    // The count starts after the first run's calls.
    ASSERT_EQ(segunda.size(), 3u) << sim.Simctl({"calls"});
    EXPECT_EQ(segunda[2].first, "consultation");
    for (const auto& [servico, conexao] : segunda) {
        EXPECT_EQ(conexao, segunda[0].second) << servico;
    }
    EXPECT_NE(segunda[0].second, primeira[0].second);  // a run's connection ends with the run
}

TEST_F(EmitirNoSimuladorTest, KeptConnectionLostBetweenCallsStillEndsAuthorisedOnce) {
    struct Caso {
        std::string nome;
        std::vector<std::string> regra;  // simctl misbehave arguments
    };
    // Both rules break the kept connection once, so the run must open a second one and still end
    // authorised.
    const Caso casos[] = {
        // The server ends the kept connection right after the status answer.
        {"fechada apos o status", {"--service", "status", "--mode", "close"}},
        // The reception is carried out, the kept connection dies before its answer and the
        // request goes again on a fresh one: the second meets the duplicate.
        {"perdida na recepcao", {"--service", "reception", "--mode", "drop", "--process", "yes"}},
    };
    teste::Simulador sim;
    Configurar(sim);
    int numero = 1601;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Each case changes the number after model and series, so it issues a new manifest with
        // its own key.
        const std::string txt = CopiarExemplo(caso.nome + ".txt", "|58|1|1523|",
                                              "|58|1|" + std::to_string(numero++) + "|");
        // "--count 1" limits each rule to one hit.
        std::vector<std::string> regra{"misbehave", "--count", "1"};
        regra.insert(regra.end(), caso.regra.begin(), caso.regra.end());
        sim.Simctl(regra);
        // Calls made before this case are skipped below.
        const size_t antes = ChamadasComConexao(sim).size();
        inst.Executar({"/EMITIRMDF", txt});
        const std::string chave = Coluna3();
        EXPECT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e") << Resultado() << sim.Registro();
        EXPECT_NE(sim.Simctl({"show", chave}).find("\"cstat\": 100"), std::string::npos);
        EXPECT_NE(LerTudo(Processado(chave)).find("<nProt>" + Coluna(203, 18) + "</nProt>"),
                  std::string::npos);
        // Two connections, and the authority registered the manifest once whatever it received.
        const auto chamadas = ChamadasComConexao(sim, antes);
        ASSERT_GE(chamadas.size(), 2u);
        // The first and last calls of the run came on different connections.
        EXPECT_NE(chamadas.front().second, chamadas.back().second);
    }
    // Across both cases, no reception call may carry 539 as a field.
    const std::string recepcoes = sim.Simctl({"calls", "--service", "reception"});
    EXPECT_EQ(recepcoes.find("\t539\t"), std::string::npos) << recepcoes;
}

TEST_F(EmitirNoSimuladorTest, RefusalsAndBrokenAnswersAreReportedAndNothingIsStored) {
    const std::string recepcao = "WebService Recepcao Lote: - Inativo ou Inoperante";
    struct Caso {
        std::string nome;
        std::vector<std::string> regra;  // simctl misbehave arguments
        std::string inicio;
    };
    // The delayed reception goes last: the simulator still authorises it once it answers.
    const Caso casos[] = {
        {"status paralisado",
         {"--service", "status", "--mode", "stop", "--code", "108"},
         std::string("ERRO: Serviço Paralisado")},
        {"recepcao paralisada",
         {"--service", "reception", "--mode", "stop", "--code", "109"},
         std::string("ERRO: Serviço Paralisado")},
        {"html", {"--service", "reception", "--mode", "html"}, "ERRO: " + recepcao},
        // Dropped twice: a request lost on the kept connection goes once more on a fresh one.
        {"conexao derrubada",
         {"--service", "reception", "--mode", "drop", "--count", "2"},
         "ERRO: " + recepcao},
        {"sem resultado", {"--service", "reception", "--mode", "noresult"}, "ERRO: " + recepcao},
        {"lento",
         {"--service", "reception", "--mode", "delay", "--seconds", "30"},
         "ERRO: " + recepcao},
    };
    teste::Simulador sim;
    // A 2-second time limit keeps the slow case short.
    Configurar(sim, 2);
    for (const auto& caso : casos) {
        // "--count 1" lets each rule hit only this case's run.
        std::vector<std::string> regra{"misbehave", "--count", "1"};
        regra.insert(regra.end(), caso.regra.begin(), caso.regra.end());
        sim.Simctl(regra);
        auto inicio = std::chrono::steady_clock::now();
        inst.Executar({"/EMITIRMDF", kExemplo});
        auto segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio);
        // Well under the 30-second delay, so the run gave up on the time limit instead of waiting.
        EXPECT_LT(segundos.count(), 20) << caso.nome;
        EXPECT_EQ(Coluna3().substr(0, 43), kInicioChave) << caso.nome;
        const std::string linha = Resultado();
        // The expected text sits where the first "ERRO:" is, so it is the start of the error and
        // not text further on.
        EXPECT_EQ(SemBrancos(linha).find(SemBrancos(Utf8ParaAnsi(caso.inicio))),
                  SemBrancos(linha).find("ERRO:"))
            << caso.nome << ": " << linha;
        EXPECT_NE(SemBrancos(linha).find(SemBrancos(Utf8ParaAnsi(caso.inicio))), std::string::npos)
            << caso.nome << ": " << linha;
        // A refusal or broken answer stores neither a processed XML nor a PDF.
        EXPECT_TRUE(Vazia("xml")) << caso.nome;
        EXPECT_TRUE(Vazia("pdf")) << caso.nome;
    }
}

TEST_F(EmitirNoSimuladorTest, EveryShapeOfAnAuthorisingAnswerIsRead) {
    teste::Simulador sim;
    Configurar(sim);
    // The first send is authorised, the others are recovered as duplicates: both answers are
    // read in every shape.
    for (const std::string modo : {"ns1", "soap12", "escaped"}) {
        // "--count 3" covers the status, the reception and the consultation that recovers a
        // duplicate.
        sim.Simctl({"misbehave", "--service", "all", "--mode", modo, "--count", "3"});
        // Without the stored record only the authority can say the manifest was authorised.
        fs::remove_all(inst.Caminho("xml"));
        inst.Executar({"/EMITIRMDF", kExemplo});
        EXPECT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e") << modo << ": " << Resultado();
        // The 15-character protocol was read from the answer in this shape.
        EXPECT_EQ(Coluna(203, 18).size(), 15u) << modo << ": " << Resultado();
        const std::string chamadas = sim.Simctl({"calls", "--service", "reception"});
        // The reception calls logged record the shape used.
        EXPECT_NE(chamadas.find(modo), std::string::npos) << chamadas;
        // Clearing the simulator drops the rule before the next shape.
        sim.Simctl({"clear"});
    }
}

TEST_F(EmitirNoSimuladorTest, RefusalOfTheAuthorityIsTheOutcomeAndNothingIsStored) {
    teste::Simulador sim;
    Configurar(sim);
    // An issuer whose CNPJ root is not the certificate's: the authority refuses the manifest
    // once the local checks, which would stop it first, are turned off.
    inst.GravarConfiguracao(Substituir(Instalacao::ConfiguracaoBasica(inst.Pasta()), "[Geral]\r\n",
                                       "[Geral]\r\nValidacaoPrevia=0\r\n") +
                            sim.SecaoWebService(10));
    // The issuer's CNPJ differs from the certificate's.
    const std::string txt =
        CopiarExemplo("outro.txt", "EMIT|12345678000195|", "EMIT|11222333000181|");
    inst.Executar({"/EMITIRMDF", txt});
    EXPECT_EQ(Mensagem().rfind(std::string("ERRO: Rejeição: "), 0), 0u) << Resultado();
    const std::string chamadas = sim.Simctl({"calls", "--service", "reception"});
    // The reception call log must carry 213.
    EXPECT_NE(chamadas.find("213"), std::string::npos) << chamadas;
    EXPECT_TRUE(Vazia("xml"));
    EXPECT_TRUE(Vazia("pdf"));
    // The log is written in ANSI, so the expected text is converted before searching.
    EXPECT_NE(LerTudo(inst.Caminho("travio.log")).find(Utf8ParaAnsi("ERRO: Rejeição: ")),
              std::string::npos);
}

}  // namespace
}  // namespace travio
