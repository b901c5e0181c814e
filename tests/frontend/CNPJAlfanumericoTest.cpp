#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Charset.h"
#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kExemplo = teste::CaminhoExemploDeHoje();
// An NF-e of RS, March 2024, whose issuer has the CNPJ 12ABC34501DE35; its check digit 1 is
// worked out by hand in the unit tests of the key.
const std::string kChaveNFe = "43240312ABC34501DE35550010000012341000000421";
const std::string kNamespaceId = "http://www.portalfiscal.inf.br/mdfe:infMDFe";

class CNPJAlfanumericoTest : public ::testing::Test {
  protected:
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    std::string Chave() const { return Resultado().substr(38, 44); }
    std::string Mensagem() const { return AnsiParaUtf8(Aparar(Resultado().substr(83, 100))); }
    std::string Exemplo(const std::string& nome, const std::string& de, const std::string& para) {
        const std::string texto = LerTudo(kExemplo);
        EXPECT_NE(texto.find(de), std::string::npos) << de;
        teste::GravarTudo(inst.Caminho(nome), Substituir(texto, de, para));
        return inst.Caminho(nome);
    }
    teste::ResultadoProcesso Assinatura(const std::string& arquivo) const {
        return teste::Executar({"xmlsec1", "--verify", "--trusted-pem",
                                teste::PastaCertificadosTeste() + "/ca.pem", "--id-attr:Id",
                                kNamespaceId, arquivo});
    }
    teste::ResultadoProcesso Esquema(const std::string& xsd, const std::string& arquivo) const {
        return teste::Executar({"xmllint", "--noout", "--schema", xsd, arquivo});
    }

    Instalacao inst;
};

TEST_F(CNPJAlfanumericoTest, LinkedInvoiceOfAnAlphanumericIssuerIsAuthorised) {
    teste::Simulador sim;
    inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) + sim.SecaoWebService(10));
    inst.InstalarCertificado("emitente.pfx");
    const std::string txt =
        Exemplo("nfe.txt", "43240387654321000198550010000881231102938470", kChaveNFe);
    const auto r = inst.Executar({"/EMITIRMDF", txt});
    ASSERT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e")
        << Resultado() << r.saida << sim.Registro();
    const std::string processado = inst.Caminho("xml/" + Chave() + "-mdfe.xml");
    const std::string xml = LerTudo(processado);
    EXPECT_NE(xml.find("<chNFe>" + kChaveNFe + "</chNFe>"), std::string::npos);
    const auto esquema =
        Esquema(std::string(TRAVIO_SCHEMAS_DIR) + "/procMDFe_v3.00.xsd", processado);
    EXPECT_EQ(esquema.status, 0) << esquema.saida;
    const auto assinatura = Assinatura(processado);
    EXPECT_EQ(assinatura.status, 0) << assinatura.saida;
    EXPECT_NE(sim.Simctl({"show", Chave()}).find("100"), std::string::npos);
}

// The issuer, its certificate and the configuration all carry the alphanumeric CNPJ; no
// authoriser listens, so every step up to the send can be looked at.
class EmitenteAlfanumericoTest : public CNPJAlfanumericoTest {
  protected:
    void SetUp() override {
        inst.GravarConfiguracao(
            Substituir(Instalacao::ConfiguracaoBasica(inst.Pasta()), "CNPJ=12.345.678/0001-95",
                       "CNPJ=12.ABC.345/01DE-35") +
            "[WebService]\r\nUF=RS\r\nAmbiente=2\r\nEnderecoHomologacao=https://127.0.0.1:1\r\n");
        inst.InstalarCertificado("emitente.pfx");
        inst.InstalarCertificado("alfanumerico.pfx");
        txt = Exemplo("alfa.txt", "EMIT|12345678000195|", "EMIT|12.ABC.345/01DE-35|");
    }
    // The installation's package with the manifest's Id widened to the form the keys of other
    // documents already have.
    std::string AmpliarId() const {
        const std::string tipos = inst.Caminho("Schemas/mdfeTiposBasico_v3.00.xsd");
        const std::string texto = LerTudo(tipos);
        EXPECT_NE(texto.find("MDFe[0-9]{44}"), std::string::npos);
        teste::GravarTudo(tipos,
                          Substituir(texto, "MDFe[0-9]{44}", "MDFe[0-9]{6}[A-Z0-9]{12}[0-9]{26}"));
        return inst.Caminho("Schemas/mdfe_v3.00.xsd");
    }

    std::string txt;
};

TEST_F(EmitenteAlfanumericoTest, PublishedPackageRefusesOnlyTheIdOfTheManifest) {
    inst.Executar({"/EMITIRMDF", txt});
    // RS, the example's year and month, the CNPJ with its letters, model 58, series 1, number 1523,
    // normal emission, numeric code 48213576.
    EXPECT_EQ(Chave().substr(0, 43),
              "43" + teste::AnoMesDeHoje() + "12ABC34501DE3558001000001523148213576")
        << Resultado();
    EXPECT_EQ(Mensagem().rfind("ERRO: Falha na validação dos dados do manifesto 1523", 0), 0u)
        << Resultado();
    std::string semBrancos = Resultado();
    std::erase_if(semBrancos, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    EXPECT_NE(semBrancos.find("'Id'"), std::string::npos) << Resultado();
    EXPECT_NE(semBrancos.find("MDFe[0-9]{44}"), std::string::npos) << Resultado();
    // Key, Id, QR code and signature were built all the same.
    const std::string assinado = inst.Caminho("salvar/" + Chave() + "-mdfe.xml");
    ASSERT_TRUE(fs::exists(assinado));
    const auto assinatura = Assinatura(assinado);
    EXPECT_EQ(assinatura.status, 0) << assinatura.saida;
    EXPECT_NE(LerTudo(assinado).find("?chMDFe=" + Chave() + "&amp;"), std::string::npos);
}

TEST_F(EmitenteAlfanumericoTest, WithTheIdWidenedTheManifestIsSignedValidatedAndStored) {
    const std::string esquema = AmpliarId();
    const auto r = inst.Executar({"/EMITIRMDF", txt});
    const std::string chave = Chave();
    EXPECT_EQ(chave.substr(0, 43),
              "43" + teste::AnoMesDeHoje() + "12ABC34501DE3558001000001523148213576")
        << Resultado();
    // Validation passed: the run stops at the authoriser that does not answer.
    EXPECT_EQ(Mensagem().rfind("ERRO: WebService Consulta Status servico: ", 0), 0u)
        << Resultado() << r.saida;
    const std::string assinado = inst.Caminho("salvar/" + chave + "-mdfe.xml");
    ASSERT_TRUE(fs::exists(assinado)) << Resultado();
    const std::string xml = LerTudo(assinado);
    EXPECT_NE(xml.find("Id=\"MDFe" + chave + "\""), std::string::npos);
    EXPECT_NE(xml.find("<Reference URI=\"#MDFe" + chave + "\">"), std::string::npos);
    EXPECT_NE(xml.find("<emit><CNPJ>12ABC34501DE35</CNPJ>"), std::string::npos);
    EXPECT_NE(xml.find("?chMDFe=" + chave + "&amp;tpAmb=2"), std::string::npos);
    const auto validacao = Esquema(esquema, assinado);
    EXPECT_EQ(validacao.status, 0) << validacao.saida;
    // Signed with the certificate of the alphanumeric CNPJ, found in the store by it.
    const auto assinatura = Assinatura(assinado);
    EXPECT_EQ(assinatura.status, 0) << assinatura.saida;
    // The sixth line of the PEM body lies in the public key, unique to that certificate.
    const std::string pem = LerTudo(teste::PastaCertificadosTeste() + "/alfanumerico.crt");
    EXPECT_NE(xml.find(pem.substr(28 + 65 * 5, 64)), std::string::npos);
}

}  // namespace
}  // namespace travio
