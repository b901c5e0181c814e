#include "signing/ValidacaoSchema.h"

#include <gtest/gtest.h>

#include "platform/Erro.h"

namespace travio {
namespace {

TEST(ValidarDocumento, InvalidManifestGivesTheReason) {
    std::string mensagem = "antiga";
    EXPECT_FALSE(
        ValidarDocumento("<MDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><infMDFe "
                         "versao=\"3.00\" Id=\"x\"/></MDFe>",
                         mensagem, TRAVIO_SCHEMAS_DIR));
    EXPECT_NE(mensagem.find("infMDFe"), std::string::npos) << mensagem;

    EXPECT_FALSE(ValidarDocumento("<MDFe><infMDFe", mensagem, TRAVIO_SCHEMAS_DIR));
    EXPECT_FALSE(mensagem.empty());
}

TEST(ValidarDocumento, MissingSchemaNamesTheFile) {
    std::string mensagem;
    try {
        ValidarDocumento("<MDFe><infMDFe/></MDFe>", mensagem, "/nao/existe/Schemas");
        FAIL();
    } catch (const Erro& e) {
        EXPECT_NE(std::string(e.what()).find("/nao/existe/Schemas/mdfe_v3.00.xsd"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace travio
