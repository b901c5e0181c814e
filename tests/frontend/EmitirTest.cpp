#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Charset.h"
#include "platform/Texto.h"
#include "support/Instalacao.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

// A long message runs on into continuation lines whose blanks move with the folding; compared
// without any blank, it reads whole.
std::string SemBrancos(std::string texto) {
    std::erase_if(texto, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    return texto;
}

// The key of the example manifest without its check digit: RS, March 2024, the issuer's CNPJ,
// model 58, series 1, number 1523, normal emission, numeric code 48213576.
const std::string kInicioChave = "4324031234567800019558001000001523148213576";
const std::string kExemplo = std::string(TRAVIO_SOURCE_DIR) + "/examples/manifesto-rodoviario.txt";

class EmitirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()));
        inst.InstalarCertificado("emitente.pfx");
    }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    std::string Coluna3() const { return Resultado().substr(38, 44); }
    std::string Mensagem() const { return Aparar(Resultado().substr(83, 100)); }
    std::string CopiarExemplo(const std::string& nome, const std::string& de = "",
                              const std::string& para = "") const {
        std::string texto = LerTudo(kExemplo);
        if (!de.empty()) {
            texto = Substituir(texto, de, para);
        }
        teste::GravarTudo(inst.Caminho(nome), texto);
        return inst.Caminho(nome);
    }
    teste::ResultadoProcesso Xmllint(const std::string& xsd, const std::string& arquivo) const {
        return teste::Executar({"xmllint", "--noout", "--schema",
                                std::string(TRAVIO_SCHEMAS_DIR) + "/" + xsd, arquivo});
    }

    Instalacao inst;
};

TEST_F(EmitirTest, MissingInputIsReportedOnTheConsoleOnly) {
    teste::GravarTudo(inst.Caminho("resultado.txt"), "100-Autorizado o uso do MDF-e\r\n");
    auto r = inst.Executar({"/EMITIRMDF", inst.Caminho("d'Avila.txt")});
    EXPECT_NE(r.saida.find("[ERRO]: Arquivo '" + inst.Caminho("d''Avila.txt") +
                           "' informado nao existe\n"),
              std::string::npos)
        << r.saida;
    EXPECT_FALSE(fs::exists(inst.Caminho("resultado.txt")));
}

TEST_F(EmitirTest, ExampleIsSignedValidatedAndStoredBeforeTheSend) {
    auto r = inst.Executar({"/EMITIRMDF", kExemplo});
    ASSERT_TRUE(fs::exists(inst.Caminho("resultado.txt"))) << r.saida;
    std::string chave = Coluna3();
    EXPECT_EQ(chave.substr(0, 43), kInicioChave) << Resultado();
    EXPECT_EQ(Mensagem().rfind("ERRO: O envio ao autorizador", 0), 0u) << Resultado();
    EXPECT_FALSE(fs::exists(inst.Caminho("travio.log")));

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
    for (const std::string nome : {"lat\xE9", "\xE6\xB8\x85\xE5\x8D\x95", "Jo\xC3\xA3o"}) {
        fs::copy_file(kExemplo, inst.Caminho(nome + ".txt"));
        std::string resultado = inst.Caminho(nome + "-resultado.txt");
        auto r = inst.Executar({"/EMITIRMDF", inst.Caminho(nome + ".txt"), "-AS", resultado});
        EXPECT_EQ(r.saida.find("informado nao existe"), std::string::npos) << r.saida;
        ASSERT_TRUE(fs::exists(resultado)) << nome << r.saida;
        EXPECT_EQ(LerTudo(resultado).substr(38, 43), kInicioChave) << nome;
    }
}

TEST_F(EmitirTest, ImportFaultEndsInTheOutcomeLine) {
    std::string txt =
        CopiarExemplo("ruim.txt", "TOT|2|0|3|0|185430.50|", "TOT|2|0|3|0|185.430,50|");
    inst.Executar({"/EMITIRMDF", txt, "-AS", inst.Caminho("saida/r.txt")});
    std::string linha = LerTudo(inst.Caminho("saida/r.txt"));
    EXPECT_NE(linha.find("ERRO: Erro ao importar linha TOT"), std::string::npos) << linha;
    EXPECT_NE(linha.find("185.430,50"), std::string::npos) << linha;
    EXPECT_FALSE(fs::exists(inst.Caminho("resultado.txt")));
}

TEST_F(EmitirTest, BadVehicleFailsValidationBeforeAnythingIsSent) {
    // The document schema leaves the modal group open; only the road-modal schema sees this.
    std::string txt = CopiarExemplo("placa.txt", "|IWA3B45|", "|IWA-3B45|");
    inst.Executar({"/EMITIRMDF", txt});
    EXPECT_EQ(Coluna3().substr(0, 43), kInicioChave) << Resultado();
    EXPECT_EQ(Mensagem().rfind(Ansi("ERRO: Falha na validação dos dados do manifesto 1523"), 0), 0u)
        << Resultado();
    EXPECT_NE(Resultado().find("placa"), std::string::npos) << Resultado();
    EXPECT_FALSE(fs::exists(inst.Caminho("travio.log")));
}

TEST_F(EmitirTest, DocumentSchemaFailureIsReportedTheSameWay) {
    std::string txt = CopiarExemplo("uf.txt", "|RS|SP|", "|RS|XX|");
    inst.Executar({"/EMITIRMDF", txt});
    EXPECT_EQ(Mensagem().rfind(Ansi("ERRO: Falha na validação dos dados do manifesto 1523"), 0), 0u)
        << Resultado();
    // The message is folded into the result's columns, so the name may be split between lines.
    std::string semBrancos = Resultado();
    std::erase_if(semBrancos, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    EXPECT_NE(semBrancos.find("UFFim"), std::string::npos) << Resultado();
}

TEST_F(EmitirTest, MissingSchemaFolderNamesTheSchemaFile) {
    fs::remove_all(inst.Caminho("Schemas"));
    inst.Executar({"/EMITIRMDF", kExemplo});
    EXPECT_NE(Resultado().find("ERRO: Arquivo de schema nao encontrado: " +
                               inst.Caminho("Schemas") + "/mdfe_v3.00.xsd"),
              std::string::npos)
        << Resultado();
}

TEST_F(EmitirTest, NoCertificateKeepsTheKeyInTheLine) {
    fs::remove(inst.Caminho("Certificados/emitente.pfx"));
    inst.InstalarCertificado("outra.pfx");
    inst.Executar({"/EMITIRMDF", kExemplo});
    EXPECT_EQ(Coluna3().substr(0, 43), kInicioChave);
    EXPECT_EQ(Mensagem().rfind("ERRO: Certificado Digital nao encontrado! (pasta ", 0), 0u)
        << Resultado();
    EXPECT_NE(
        SemBrancos(Resultado())
            .find(SemBrancos(inst.Caminho("Certificados") + ": 1 arquivo; CNPJ 12345678000195; "
                                                            "1 de outro CNPJ)")),
        std::string::npos)
        << Resultado();
}

TEST_F(EmitirTest, StoredXmlIsReadBackAndSignedAgain) {
    inst.Executar({"/EMITIRMDF", kExemplo});
    std::string chave = Coluna3();
    std::string copia = inst.Caminho("Manifesto.Xml");
    fs::copy_file(inst.Caminho("salvar/" + chave + "-mdfe.xml"), copia);
    fs::remove(inst.Caminho("resultado.txt"));
    inst.Executar({"/EMITIRMDF", copia});
    EXPECT_EQ(Coluna3(), chave) << Resultado();
    EXPECT_EQ(Mensagem().rfind("ERRO: O envio ao autorizador", 0), 0u) << Resultado();
}

TEST_F(EmitirTest, EmissionTimeWithoutOffsetTakesTheConfiguredOneWhateverTheServerZone) {
    struct Caso {
        const char* zona;
        std::string geral;
        std::string secoes;
        std::string dhEmi;
        std::string esperado;
    };
    const std::string semFuso = "2024-03-05T08:30:00";
    const std::string regra = "[TZD]\r\nAntes=-04:00\r\nData=01/01/2000\r\nApartir=-05:00\r\n";
    const Caso casos[] = {
        {"UTC", "TZD=-03:00\r\n", "", semFuso, "-03:00"},
        {"Asia/Tokyo", "TZD=-03:00\r\n", "", semFuso, "-03:00"},
        {"UTC", "TZD=-03:00\r\n", regra, semFuso, "-05:00"},
        {"UTC", "TZD=-03:00\r\n", "", semFuso + "-02:00 ", "-02:00"},
        {"UTC", "", "", semFuso, "+00:00"},
        {"America/Sao_Paulo", "", "", semFuso, "-03:00"},
    };
    for (const auto& caso : casos) {
        inst.GravarConfiguracao(Substituir(Instalacao::ConfiguracaoBasica(inst.Pasta()),
                                           "[Geral]\r\n", "[Geral]\r\n" + caso.geral) +
                                caso.secoes);
        std::string txt =
            CopiarExemplo("fuso.txt", "|2024-03-05T08:30:00-03:00|", "|" + caso.dhEmi + "|");
        inst.Executar({"/EMITIRMDF", txt}, {std::string("TZ=") + caso.zona});
        std::string assinado = LerTudo(inst.Caminho("salvar/" + Coluna3() + "-mdfe.xml"));
        EXPECT_NE(assinado.find("<dhEmi>2024-03-05T08:30:00" + caso.esperado + "</dhEmi>"),
                  std::string::npos)
            << caso.zona << " " << caso.geral << caso.secoes << caso.dhEmi << "\n"
            << Resultado();
    }
}

TEST_F(EmitirTest, StoredXmlThatCannotBeReadIsNeitherSignedNorSent) {
    inst.Executar({"/EMITIRMDF", kExemplo});
    const std::string assinado = LerTudo(inst.Caminho("salvar/" + Coluna3() + "-mdfe.xml"));
    const size_t inicio = assinado.find("<vCarga>");
    ASSERT_NE(inicio, std::string::npos) << Resultado();
    const std::string valor = assinado.substr(inicio, assinado.find("</vCarga>") - inicio);
    struct Caso {
        std::string nome;
        std::string texto;
        std::string motivo;
    };
    const Caso casos[] = {
        {"valor.xml", Substituir(assinado, valor, "<vCarga>185430.5x"),
         Ansi("não pôde ser lido: '185430.5x' não é um número válido (tag vCarga)")},
        {"truncado.xml", assinado.substr(0, assinado.size() / 2),
         Ansi("não é um XML válido: linha ")},
    };
    for (const auto& caso : casos) {
        fs::remove_all(inst.Caminho("salvar"));
        fs::create_directories(inst.Caminho("salvar"));
        teste::GravarTudo(inst.Caminho(caso.nome), caso.texto);
        inst.Executar({"/EMITIRMDF", inst.Caminho(caso.nome)});
        EXPECT_EQ(Mensagem().rfind("ERRO: O arquivo XML " + inst.Caminho(caso.nome), 0), 0u)
            << Resultado();
        EXPECT_NE(SemBrancos(Resultado()).find(SemBrancos(caso.motivo)), std::string::npos)
            << Resultado();
        EXPECT_EQ(Aparar(Coluna3()), "") << Resultado();
        EXPECT_TRUE(fs::is_empty(inst.Caminho("salvar"))) << caso.nome;
        EXPECT_FALSE(fs::exists(inst.Caminho("travio.log")));
    }
}

}  // namespace
}  // namespace travio
