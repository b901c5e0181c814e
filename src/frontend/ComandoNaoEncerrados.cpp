#include "frontend/ComandoNaoEncerrados.h"

#include <exception>

#include "document/CodigosAutoridade.h"
#include "document/TextoUtil.h"
#include "document/Validacoes.h"
#include "engine/KoraCTe.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "webservices/ConsultaNaoEncerrados.h"

namespace travio {
namespace {

bool DocumentoValido(const std::string& documento) {
    try {
        return (documento.size() == 14 && CNPJValido(documento)) ||
               (documento.size() == 11 && TextoNumerico(documento) && CPFValido(documento));
    } catch (const std::exception&) {
        return false;
    }
}

// The argument, when given; empty when the certificate's holder is meant.
std::string DocumentoInformado(const Execucao& execucao) {
    const std::string informado = Aparar(execucao.argumentos.Posicao(2));
    if (informado.empty() || EhOpcao(informado)) {
        return std::string();
    }
    if (!DocumentoValido(informado)) {
        throw Erro("CNPJ ou CPF do emitente informado incorretamente: " + informado);
    }
    return informado;
}

std::string DocumentoDoCertificado(Execucao& execucao) {
    const auto certificado = execucao.motor->Configuracoes.Certificados.ObterCertificado();
    const std::string titular = certificado ? certificado->DocumentoTitular() : "";
    if (titular.empty()) {
        throw Erro("CNPJ ou CPF do titular do certificado nao encontrado: " +
                   (certificado ? certificado->Sujeito() : std::string("sem certificado")));
    }
    return titular;
}

}  // namespace

void ExecutarNaoEncerrados(Execucao& execucao) {
    const std::string informado = DocumentoInformado(execucao);
    std::string resultado;
    TConsultaNaoEncerrados consulta(execucao.motor->Servicos);
    try {
        consulta.CNPJCPF = informado.empty() ? DocumentoDoCertificado(execucao) : informado;
        consulta.Transmitir();
        resultado = std::to_string(consulta.cStat) + "-" + consulta.xMotivo;
    } catch (const std::exception& e) {
        resultado = e.what();
    }
    GravarResultadoDaExecucao(execucao, {.comando = "NAOENCERRADOS", .mensagem = resultado});
    for (const MDFeNaoEncerrado& mdfe : consulta.Manifestos) {
        GravarResultado(execucao.opcoes.arquivoResultado,
                        {.comando = "NAOENCERRADOS",
                         .chave = mdfe.chMDFe,
                         .mensagem = "MDF-e nao encerrado",
                         .segundoValor = mdfe.nProt},
                        true);
    }
}

}  // namespace travio
