#include "engine/KoraCTe.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/Conhecimentos.h"
#include "platform/Erro.h"

namespace travio {
namespace {

TEST(Conhecimentos, KeyOfAnIdLosesOnlyItsPrefix) {
    // The letters of an alphanumeric CNPJ may spell the prefix again inside the key.
    const std::string chave = "432403MDFE1234000122580010000012341000000424";
    EXPECT_EQ(ChaveDoId("MDFe" + chave), chave);
    EXPECT_EQ(ChaveDoId("mdfe" + chave), chave);
    EXPECT_EQ(ChaveDoId(chave), chave);
    EXPECT_EQ(ChaveDoId("MDFe43240311222333000181580010000012341000000421"),
              "43240311222333000181580010000012341000000421");
}

TEST(TKoraCTe, NewEngineHasItsDefaults) {
    TKoraCTe motor("12.345.678/0001-95");
    EXPECT_EQ(motor.Configuracoes.Certificados.CNPJEmitente(), "12345678000195");
    EXPECT_EQ(motor.Configuracoes.WebServices.UF(), "SP");
    EXPECT_EQ(motor.Configuracoes.WebServices.UFCodigo(), 35);
    EXPECT_EQ(motor.Configuracoes.WebServices.AmbienteCodigo(), 2);
    EXPECT_EQ(motor.Configuracoes.Geral.FormaEmissaoCodigo(), 1);
    EXPECT_FALSE(motor.TemDocumento());
    EXPECT_THROW(motor.Documento(), ErroIndice);
}

TEST(TKoraCTe, NewDocumentTakesTheConfiguredEnvironmentAndForm) {
    TKoraCTe motor("");
    motor.Configuracoes.WebServices.DefinirAmbiente(TTipoAmbiente::taProducao);
    motor.Configuracoes.Geral.DefinirFormaEmissao(TTipoEmissao::teContingencia);
    Conhecimento& item = motor.NovoDocumento();
    EXPECT_EQ(item.Manifesto.Ide.modelo, "57");
    EXPECT_EQ(item.Manifesto.Ide.verProc, "1.0.0.0");
    EXPECT_EQ(item.Manifesto.Ide.tpAmb, TTipoAmbiente::taProducao);
    EXPECT_EQ(item.Manifesto.Ide.tpEmis, TTipoEmissao::teContingencia);
    EXPECT_FALSE(item.Autorizado);
    EXPECT_EQ(&motor.Documento(), &item);
    motor.DescartarDocumento();
    EXPECT_FALSE(motor.TemDocumento());
}

TEST(TKoraCTe, WebServicesReachTheEngineThroughWhatItHandedThem) {
    TKoraCTe motor("12345678000195");
    EXPECT_EQ(&motor.Servicos.Configuracoes(), &motor.Configuracoes);

    // The certificate comes from the engine's certificate settings: an empty store has none.
    motor.Configuracoes.Certificados.Repositorio = "/nao/existe";
    try {
        motor.Servicos.ObterCertificado();
        FAIL();
    } catch (const Erro& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Certificado Digital nao encontrado! (pasta /nao/existe nao existe; "
                  "CNPJ 12345678000195)");
    }
}

}  // namespace
}  // namespace travio
