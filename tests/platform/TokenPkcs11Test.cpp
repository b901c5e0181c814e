#include "platform/TokenPkcs11.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/AssinadorXml.h"
#include "platform/RepositorioCertificados.h"
#include "platform/TransporteHttps.h"
#include "support/Instalacao.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

const std::string kModulo = "/usr/lib/softhsm/libsofthsm2.so";
const std::string kPin = "48151623";

const std::string kDocumento =
    "<a xmlns=\"urn:teste\"><b Id=\"x1\">texto</b>"
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
    "<Reference URI=\"#x1\"><Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
    "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/>"
    "</Reference></SignedInfo><SignatureValue/><KeyInfo/></Signature></a>";

// A SoftHSM2 token of the test's own, which the module in this process finds through
// SOFTHSM2_CONF.
class TokenPkcs11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto r = teste::Executar(
            {std::string(TRAVIO_SOURCE_DIR) + "/tests/support/criar-token",
             pasta.Caminho().string(), "cartao", kPin, teste::PastaCertificadosTeste(),
             "/C=BR/O=ICP-Brasil/OU=Certificado PJ A3/CN=TRANSPORTES TRAVIO LTDA:12345678000195",
             "0x7A3B09"});
        ASSERT_EQ(r.status, 0) << r.saida;
        setenv("SOFTHSM2_CONF", pasta.Arquivo("softhsm2.conf").c_str(), 1);
    }
    teste::PastaTemporaria pasta;
};

TEST_F(TokenPkcs11Test, KeyOnTheTokenSignsWhatXmlsecThenVerifies) {
    const RepositorioCertificados token(AcessoToken{kModulo, "cartao", kPin});
    ASSERT_EQ(token.Certificados().size(), 1u);
    const CertificadoDigital& certificado = *token.Certificados().front();
    EXPECT_EQ(certificado.NumeroSerie(), "7A3B09");
    EXPECT_NE(certificado.Sujeito().find("12345678000195"), std::string::npos);

    teste::GravarTudo(pasta.Arquivo("assinado.xml"), AssinarXml(kDocumento, certificado));
    const auto r =
        teste::Executar({"xmlsec1", "--verify", "--pubkey-cert-pem", pasta.Arquivo("cartao.crt"),
                         "--id-attr:Id", "urn:teste:b", pasta.Arquivo("assinado.xml")});
    EXPECT_EQ(r.status, 0) << r.saida;
}

// Pulled out after the login: the next signature fails with the reason, and nothing is made.
TEST_F(TokenPkcs11Test, TokenGoneAfterTheLoginFailsTheSignature) {
    const RepositorioCertificados token(AcessoToken{kModulo, "cartao", kPin});
    ASSERT_EQ(token.Certificados().size(), 1u);
    fs::remove_all(pasta.Caminho() / "tokens");
    try {
        AssinarXml(kDocumento, *token.Certificados().front());
        FAIL() << "signed without the token";
    } catch (const FalhaAssinaturaXml& falha) {
        EXPECT_EQ(falha.Qual(), FalhaAssinaturaXml::Motivo::DispositivoFalhou) << falha.what();
        EXPECT_NE(std::string(falha.what()).find("Object handle invalid"), std::string::npos)
            << falha.what();
    }
}

}  // namespace
}  // namespace travio
