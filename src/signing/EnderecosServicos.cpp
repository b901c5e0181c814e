#include "signing/EnderecosServicos.h"

namespace travio {
namespace {

const char* CaminhoDoServico(int servico) {
    switch (servico) {
        case kServicoRecepcaoSinc:
            return "/ws/MDFeRecepcaoSinc/MDFeRecepcaoSinc.asmx";
        case kServicoRetRecepcao:
            return "/ws/MDFeRetRecepcao/MDFeRetRecepcao.asmx";
        case kServicoConsulta:
            return "/ws/MDFeConsulta/MDFeConsulta.asmx";
        case kServicoStatus:
            return "/ws/MDFeStatusServico/MDFeStatusServico.asmx";
        case kServicoRecepcaoEvento:
            return "/ws/MDFeRecepcaoEvento/MDFeRecepcaoEvento.asmx";
        case kServicoConsultaNaoEncerrados:
            return "/ws/MDFeConsNaoEnc/MDFeConsNaoEnc.asmx";
        default:
            return nullptr;
    }
}

}  // namespace

// Every state is served by the national authoriser, so the state code does not choose; a
// manifest issued in contingency is transmitted to the same authoriser once it answers.
std::string ObterURL(int, int ambiente, int servico, const HostsAutorizador& hosts) {
    const char* caminho = CaminhoDoServico(servico);
    if (!caminho) {
        return std::string();
    }
    std::string host = ambiente == 1 ? hosts.producao : hosts.homologacao;
    while (!host.empty() && host.back() == '/') {
        host.pop_back();
    }
    return host + caminho;
}

}  // namespace travio
