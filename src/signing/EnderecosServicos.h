#pragma once

#include <string>

namespace travio {

// Codes under which the web-service calls ask for their address.
enum CodigoServico {
    kServicoRecepcaoSinc = 9,
    kServicoRetRecepcao = 10,
    kServicoCancelamento = 11,
    kServicoInutilizacao = 12,
    kServicoConsulta = 13,
    kServicoStatus = 14,
    kServicoCadastro = 15,
    kServicoRecepcaoEvento = 16,
    kServicoConsultaNaoEncerrados = 17,
};

struct HostsAutorizador {
    std::string producao;
    std::string homologacao;
};

// The authoriser's address of the service, whatever the form of emission; empty for a service
// it lacks.
std::string ObterURL(int codigoUF, int ambiente, int servico, const HostsAutorizador& hosts);

}  // namespace travio
