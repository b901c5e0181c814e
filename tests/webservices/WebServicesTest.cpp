#include "webservices/WebServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Erro.h"

namespace travio {
namespace {

TEST(TWebServices, TakesWhatTheCallsNeedFromItsBuilder) {
    TConfiguracoes configuracoes;
    int certificadosPedidos = 0;
    std::vector<int> situacoes;
    TWebServices servicos(
        configuracoes,
        [&] {
            ++certificadosPedidos;
            return std::shared_ptr<const CertificadoDigital>();
        },
        [&](int situacao) { situacoes.push_back(situacao); });

    // The settings are read as they are at the moment of each call.
    configuracoes.WebServices.DefinirUF("PR");
    EXPECT_EQ(servicos.Configuracoes().WebServices.UFCodigo(), 41);
    servicos.ObterCertificado();
    servicos.ObterCertificado();
    EXPECT_EQ(certificadosPedidos, 2);
    servicos.AlterarStatus(1);
    servicos.AlterarStatus(0);
    EXPECT_EQ(situacoes, (std::vector<int>{1, 0}));
}

TEST(TWebServices, ReceptionIsNotAvailableYetAndTouchesNothing) {
    TConfiguracoes configuracoes;
    bool usouAlgo = false;
    TWebServices servicos(
        configuracoes,
        [&] {
            usouAlgo = true;
            return std::shared_ptr<const CertificadoDigital>();
        },
        [&](int) { usouAlgo = true; },
        [&](const RequisicaoHttps&, const CertificadoDigital&) {
            usouAlgo = true;
            return RespostaHttps();
        });
    std::vector<DocumentoLote> documentos{{"MDFe3520", "<MDFe/>", false}};
    try {
        servicos.EnviarLote(1, documentos);
        FAIL();
    } catch (const Erro& e) {
        EXPECT_EQ(std::string(e.what()),
                  "O envio ao autorizador (MDFeRecepcaoSinc) ainda nao esta disponivel nesta "
                  "versao do Travio: o MDF-e foi assinado, validado e guardado, mas nao foi "
                  "enviado");
    }
    EXPECT_FALSE(usouAlgo);
    EXPECT_FALSE(documentos[0].Autorizado);
}

TEST(TWebServices, WithoutACertificateProviderThereIsNoCertificate) {
    TConfiguracoes configuracoes;
    TWebServices servicos(configuracoes, {}, {});
    EXPECT_THROW(servicos.ObterCertificado(), Erro);
    EXPECT_NO_THROW(servicos.AlterarStatus(1));
}

}  // namespace
}  // namespace travio
