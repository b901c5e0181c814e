#include "signing/Assinatura.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "config/Configuracoes.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "support/Instalacao.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace travio {
namespace {

const std::string kChave = "43261212345678000195580010000001231000000120";

const std::string kEvento =
    "<eventoMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\">"
    "<infEvento Id=\"ID110111" +
    kChave +
    "01\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb>"
    "<CNPJ>12345678000195</CNPJ><chMDFe>" +
    kChave +
    "</chMDFe>"
    "<dhEvento>2026-12-13T10:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
    "<nSeqEvento>1</nSeqEvento><detEvento versaoEvento=\"3.00\"><evCancMDFe>"
    "<descEvento>Cancelamento</descEvento><nProt>943260000000001</nProt>"
    "<xJust>Erro na digitacao dos dados do manifesto</xJust></evCancMDFe></detEvento>"
    "</infEvento></eventoMDFe>";

const std::string kManifesto =
    "<MDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><infMDFe versao=\"3.00\" Id=\"MDFe" +
    kChave +
    "\"><ide><cUF>43</cUF></ide></infMDFe><infMDFeSupl><qrCodMDFe>"
    "https://dfe-portal.svrs.rs.gov.br/mdfe/qrCode?chMDFe=" +
    kChave + "&amp;tpAmb=2</qrCodMDFe></infMDFeSupl></MDFe>\r\n";

class AssinaturaTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TCertificadosConf conf("12345678000195");
        conf.Repositorio = pastaCertificados();
        conf.Senha = teste::kSenhaCertificados;
        certificado = conf.ObterCertificado();
    }
    static std::string pastaCertificados() {
        // The store holds the issuer's file among others; the lookup picks it.
        static teste::PastaTemporaria loja;
        std::filesystem::copy_file(teste::PastaCertificadosTeste() + "/emitente.pfx",
                                   loja.Caminho() / "emitente.pfx",
                                   std::filesystem::copy_options::skip_existing);
        return loja.Caminho().string();
    }
    // xmlsec1 verifies the signature against the test CA, independently of our code.
    teste::ResultadoProcesso Verificar(const std::string& xml, const std::string& elemento) {
        std::string arquivo = pasta.Arquivo("assinado.xml");
        teste::GravarTudo(arquivo, xml);
        return teste::Executar({"xmlsec1", "--verify", "--trusted-pem",
                                teste::PastaCertificadosTeste() + "/ca.pem", "--id-attr:Id",
                                "http://www.portalfiscal.inf.br/mdfe:" + elemento, arquivo});
    }
    std::string AssinarManifesto(const std::string& xml) {
        return AssinarDocumento(xml, *certificado);
    }
    std::string ErroAoAssinar(const std::string& xml) {
        try {
            AssinarManifesto(xml);
        } catch (const Erro& e) {
            return e.what();
        }
        return "";
    }

    static inline std::shared_ptr<const CertificadoDigital> certificado;
    teste::PastaTemporaria pasta;
};

TEST_F(AssinaturaTest, SignedEventVerifiesAndValidates) {
    const std::string assinado = AssinarEvento(kEvento, *certificado);
    EXPECT_EQ(assinado.find('\n'), std::string::npos);
    EXPECT_EQ(assinado.substr(assinado.size() - 25), "</Signature></eventoMDFe>");
    EXPECT_NE(assinado.find("<Reference URI=\"#ID110111" + kChave + "01\">"), std::string::npos);

    auto r = Verificar(assinado, "infEvento");
    EXPECT_EQ(r.status, 0) << r.saida;
    EXPECT_NE(r.saida.find("OK"), std::string::npos) << r.saida;

    teste::GravarTudo(pasta.Arquivo("evento.xml"), assinado);
    auto schema = teste::Executar({"xmllint", "--noout", "--schema",
                                   std::string(TRAVIO_SCHEMAS_DIR) + "/eventoMDFe_v3.00.xsd",
                                   pasta.Arquivo("evento.xml")});
    EXPECT_EQ(schema.status, 0) << schema.saida;
}

// The value is made by the key over the canonical SignedInfo, apart from xmlsec: for a key in a
// file the whole text must stay what xmlsec signing alone writes, here its own command line.
TEST_F(AssinaturaTest, TextIsByteForByteWhatXmlsecSigningAloneWrites) {
    struct Caso {
        std::string texto;
        bool evento;
        std::string elemento;
    };
    // Namespaces declared above the signature are rendered on the canonical SignedInfo; a
    // template of another digest is signed as xmlsec reads it.
    const std::string comOutroNamespace =
        Substituir(kManifesto, "<MDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\">",
                   "<MDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    const std::string comModeloSha256 = Substituir(
        kManifesto, "</MDFe>",
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
        "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
        "<Reference URI=\"#MDFe" +
            kChave +
            "\"><Transforms>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
            "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
            "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
            "<KeyInfo></KeyInfo></Signature></MDFe>");
    const Caso casos[] = {{kManifesto, false, "infMDFe"},
                          {kEvento, true, "infEvento"},
                          {comOutroNamespace, false, "infMDFe"},
                          {comModeloSha256, false, "infMDFe"}};
    for (const Caso& caso : casos) {
        const std::string assinado =
            caso.evento ? AssinarEvento(caso.texto, *certificado) : AssinarManifesto(caso.texto);
        std::string modelo = assinado;
        for (const std::string elemento : {"DigestValue", "SignatureValue"}) {
            const auto inicio = modelo.find("<" + elemento + ">") + elemento.size() + 2;
            modelo.erase(inicio, modelo.find("</" + elemento + ">") - inicio);
        }
        teste::GravarTudo(pasta.Arquivo("modelo.xml"), modelo);
        const auto r =
            teste::Executar({"xmlsec1", "--sign", "--privkey-pem",
                             teste::PastaCertificadosTeste() + "/emitente.key", "--id-attr:Id",
                             "http://www.portalfiscal.inf.br/mdfe:" + caso.elemento, "--output",
                             pasta.Arquivo("xmlsec.xml"), pasta.Arquivo("modelo.xml")});
        ASSERT_EQ(r.status, 0) << r.saida;
        std::string xmlsec = teste::LerTudo(pasta.Arquivo("xmlsec.xml"));
        xmlsec.erase(0, xmlsec.find("?>") + 2);
        EXPECT_EQ(NormalizarAssinado(xmlsec, ""), assinado) << caso.texto;
        EXPECT_NE(assinado.find("<SignatureValue>"), std::string::npos);
        EXPECT_EQ(Verificar(assinado, caso.elemento).status, 0) << caso.texto;
    }
}

// The canonical text of a manifest of 10,000 invoices reaches the digest in many pieces.
TEST_F(AssinaturaTest, ManifestOfTenThousandInvoicesVerifiesAndIsWhatXmlsecWrites) {
    std::string notas;
    for (int i = 0; i < 10000; ++i) {
        char chave[45];
        std::snprintf(chave, sizeof chave, "4324038765432100019855001%019d", i);
        notas += std::string("<infNFe><chNFe>") + chave + "</chNFe></infNFe>";
    }
    const std::string manifesto =
        Substituir(kManifesto, "</ide>",
                   "</ide><infDoc><infMunDescarga><cMunDescarga>3550308</cMunDescarga>"
                   "<xMunDescarga>S&#227;o Paulo</xMunDescarga>" +
                       notas + "</infMunDescarga></infDoc>");
    const std::string assinado = AssinarManifesto(manifesto);
    const auto r = Verificar(assinado, "infMDFe");
    EXPECT_EQ(r.status, 0) << r.saida;

    std::string modelo = assinado;
    for (const std::string elemento : {"DigestValue", "SignatureValue"}) {
        const auto inicio = modelo.find("<" + elemento + ">") + elemento.size() + 2;
        modelo.erase(inicio, modelo.find("</" + elemento + ">") - inicio);
    }
    teste::GravarTudo(pasta.Arquivo("modelo.xml"), modelo);
    const auto xmlsec = teste::Executar(
        {"xmlsec1", "--sign", "--privkey-pem", teste::PastaCertificadosTeste() + "/emitente.key",
         "--id-attr:Id", "http://www.portalfiscal.inf.br/mdfe:infMDFe", "--output",
         pasta.Arquivo("xmlsec.xml"), pasta.Arquivo("modelo.xml")});
    ASSERT_EQ(xmlsec.status, 0) << xmlsec.saida;
    std::string esperado = teste::LerTudo(pasta.Arquivo("xmlsec.xml"));
    esperado.erase(0, esperado.find("?>") + 2);
    EXPECT_TRUE(NormalizarAssinado(esperado, "") == assinado);
}

TEST_F(AssinaturaTest, ManifestSignatureGoesLastWithOneCertificate) {
    std::string assinado = AssinarManifesto(kManifesto);
    EXPECT_EQ(assinado.find("\r"), std::string::npos);
    EXPECT_EQ(assinado.find("\n"), std::string::npos);
    EXPECT_EQ(assinado.rfind("<?xml", 0), std::string::npos);
    EXPECT_NE(
        assinado.find("</infMDFeSupl><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"),
        std::string::npos);
    EXPECT_EQ(assinado.substr(assinado.size() - 19), "</Signature></MDFe>");
    EXPECT_NE(assinado.find("<Reference URI=\"#MDFe" + kChave + "\">"), std::string::npos);
    size_t certificados = 0;
    for (size_t p = assinado.find("<X509Certificate>"); p != std::string::npos;
         p = assinado.find("<X509Certificate>", p + 1)) {
        ++certificados;
    }
    EXPECT_EQ(certificados, 1u);
    EXPECT_NE(assinado.find("<X509Certificate>" + certificado->CertificadoBase64()),
              std::string::npos);
    auto r = Verificar(assinado, "infMDFe");
    EXPECT_EQ(r.status, 0) << r.saida;
}

TEST_F(AssinaturaTest, ChangingOneCharacterBreaksTheSignature) {
    std::string assinado = AssinarManifesto(kManifesto);
    std::string adulterado = assinado;
    adulterado.replace(adulterado.find("<cUF>43"), 7, "<cUF>42");
    auto r = Verificar(adulterado, "infMDFe");
    EXPECT_NE(r.status, 0) << r.saida;
}

TEST_F(AssinaturaTest, DeclarationAndLineBreaksOfTheInput) {
    std::string comDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
                                Substituir(kManifesto, "<ide>", "\r\n  <ide>");
    std::string assinado = AssinarManifesto(comDeclaracao);
    EXPECT_EQ(assinado.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><MDFe", 0), 0u);
    EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Verificar(assinado, "infMDFe").status, 0);
}

TEST_F(AssinaturaTest, SignedTextIsSignedAgainWithoutASecondTemplate) {
    std::string assinado = AssinarManifesto(AssinarManifesto(kManifesto));
    EXPECT_EQ(assinado.find("<Signature "), assinado.rfind("<Signature "));
    EXPECT_EQ(Verificar(assinado, "infMDFe").status, 0);
}

TEST_F(AssinaturaTest, EachFailureHasItsMessage) {
    const std::pair<std::string, std::string> casos[] = {
        {"<a Id=\"1\"><infMDFe/></a>", std::string("Não encontrei inicio do URI: Id=")},
        {"<MDFe><infMDFe Id=MDFe1></infMDFe></MDFe>",
         std::string("Não encontrei inicio do URI: aspas inicial")},
        {"<MDFe><infMDFe Id=\"MDFe1></infMDFe></MDFe>",
         std::string("Não encontrei inicio do URI: aspas final")},
        {"<MDFe><infMDFe Id=\"MDFe1\"><ide></infMDFe></MDFe>",
         std::string("Não foi possível carregar o arquivo: ")},
    };
    for (const auto& [xml, mensagem] : casos) {
        EXPECT_EQ(ErroAoAssinar(xml).rfind(mensagem, 0), 0u) << xml << " -> " << ErroAoAssinar(xml);
    }
    std::string semModelo = "<MDFe><infMDFe Id=\"MDFe1\"/><Signature/></MDFe>";
    EXPECT_EQ(ErroAoAssinar(semModelo),
              std::string("É preciso carregar o template antes de assinar."));
}

TEST(NormalizarAssinado, KeepsTheLastCertificateAndTheDeclaration) {
    std::string assinado =
        "<?xml version=\"1.0\"?>\n<a><SignatureValue>ab c\nd</SignatureValue><X509Certificate>"
        "1</X509Certificate><X509Certificate>2</X509Certificate></a>";
    EXPECT_EQ(NormalizarAssinado(assinado, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><SignatureValue>abcd</SignatureValue>"
              "<X509Certificate>2</X509Certificate></a>");
    EXPECT_EQ(NormalizarAssinado("<a/>", "<?xml version=\"1.0\"?>"), "<?xml version=\"1.0\"?><a/>");
}

}  // namespace
}  // namespace travio
