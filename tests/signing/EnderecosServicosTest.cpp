#include "signing/EnderecosServicos.h"

#include <gtest/gtest.h>

namespace travio {
namespace {

TEST(ObterURL, OneAuthoriserForEveryStateByEnvironment) {
    HostsAutorizador hosts{"https://mdfe.svrs.rs.gov.br",
                           "https://mdfe-homologacao.svrs.rs.gov.br/"};
    const std::string status = "/ws/MDFeStatusServico/MDFeStatusServico.asmx";
    for (int uf : {35, 43, 15, 31}) {
        EXPECT_EQ(ObterURL(uf, 2, kServicoStatus, hosts),
                  "https://mdfe-homologacao.svrs.rs.gov.br" + status);
        EXPECT_EQ(ObterURL(uf, 1, kServicoStatus, hosts), "https://mdfe.svrs.rs.gov.br" + status);
    }
    EXPECT_EQ(ObterURL(43, 2, kServicoRecepcaoSinc, hosts),
              "https://mdfe-homologacao.svrs.rs.gov.br/ws/MDFeRecepcaoSinc/MDFeRecepcaoSinc.asmx");
    EXPECT_EQ(ObterURL(43, 2, kServicoConsulta, hosts),
              "https://mdfe-homologacao.svrs.rs.gov.br/ws/MDFeConsulta/MDFeConsulta.asmx");
    EXPECT_EQ(ObterURL(43, 1, kServicoRecepcaoEvento, hosts),
              "https://mdfe.svrs.rs.gov.br/ws/MDFeRecepcaoEvento/MDFeRecepcaoEvento.asmx");
    for (int servico : {11, 12, 15, 0, 99}) {
        EXPECT_EQ(ObterURL(43, 2, servico, hosts), "") << servico;
    }
}

}  // namespace
}  // namespace travio
