#include "frontend/ComandoConsultas.h"

#include <exception>

#include "document/CodigosAutoridade.h"
#include "engine/Contingencia.h"
#include "engine/Emissao.h"
#include "engine/KoraCTe.h"
#include "frontend/ArgumentosEvento.h"
#include "frontend/Resultado.h"

namespace travio {
namespace {

std::string CodigoEMotivo(int cStat, const std::string& xMotivo) {
    return std::to_string(cStat) + "-" + xMotivo;
}

std::string ResultadoDoStatus(TCTeStatusServico& status) {
    if (status.Transmitir()) {
        return CodigoEMotivo(status.cStat, status.xMotivo);
    }
    // The authority's own code and reason, or why the answer carried none, tell why.
    if (status.cStat != 0) {
        return "Nao foi possivel fazer a consulta do servico: " +
               CodigoEMotivo(status.cStat, status.xMotivo);
    }
    return status.MotivoSemStatus();
}

// The instant of an emission on one scale, whatever offset each was written with.
double EmUTC(const EmissaoContingencia& emissao) {
    return emissao.dhEmi.valor -
           static_cast<double>(SegundosDoFuso(emissao.fuso).value_or(0)) / 86400.0;
}

// How many manifests issued in contingency wait for their transmission, and since when.
std::optional<std::string> AvisoDePendentes(const TKoraCTe& motor) {
    const std::vector<PendenteContingencia> pendentes = PendentesEmContingencia(motor);
    if (pendentes.empty()) {
        return std::nullopt;
    }
    std::optional<EmissaoContingencia> maisAntiga;
    for (const PendenteContingencia& pendente : pendentes) {
        const auto emissao = EmissaoDoAssinado(pendente.xmlAssinado);
        if (emissao && (!maisAntiga || EmUTC(*emissao) < EmUTC(*maisAntiga))) {
            maisAntiga = emissao;
        }
    }
    std::string aviso = "Aviso: " + std::to_string(pendentes.size()) +
                        " MDF-e emitido(s) em contingencia aguardando transmissao (/TRANSMITIR)";
    if (maisAntiga) {
        aviso += "; o mais antigo emitido em " +
                 FormatarDataHora("dd/mm/yyyy hh:nn", maisAntiga->dhEmi) + " " + maisAntiga->fuso +
                 ", transmitir ate " + PrazoDeTransmissao(*maisAntiga);
    }
    return aviso;
}

}  // namespace

void ExecutarStatus(Execucao& execucao) {
    std::string mensagem;
    try {
        mensagem = ResultadoDoStatus(execucao.motor->Servicos.StatusServico);
    } catch (const std::exception& e) {
        mensagem = e.what();
    }
    try {
        if (auto aviso = AvisoDePendentes(*execucao.motor)) {
            execucao.avisos.push_back(std::move(*aviso));
        }
    } catch (const std::exception& e) {
        execucao.avisos.push_back(std::string("Aviso: ") + e.what());
    }
    GravarResultadoDaExecucao(execucao, {.comando = "STATUS", .mensagem = mensagem});
}

std::string ConsultarMDFe(TKoraCTe& motor, const std::string& chave) {
    TCTeConsulta& consulta = motor.Servicos.Consulta;
    consulta.ChaveMDFe = chave;
    consulta.Transmitir();
    if (consulta.cStat == kEventoRegistrado && consulta.tpEvento == kEventoCancelamento) {
        return std::to_string(consulta.cStat) +
               "-Evento [de cancelamento] registrado e vinculado a MDF-e";
    }
    std::string resultado = CodigoEMotivo(consulta.cStat, consulta.xMotivo);
    if (consulta.cStat == 0) {
        const std::string& motivo =
            consulta.FalhaSoap.empty() ? consulta.FalhaLeitura : consulta.FalhaSoap;
        if (!motivo.empty()) {
            resultado += " " + motivo;
        }
    }
    return resultado;
}

void ExecutarConsultar(Execucao& execucao) {
    const std::string chave = execucao.argumentos.Posicao(2);
    ExigirChaveValida(chave);
    TCTeConsulta& consulta = execucao.motor->Servicos.Consulta;
    consulta.Protocolo.clear();
    std::string mensagem;
    try {
        mensagem = ConsultarMDFe(*execucao.motor, chave);
    } catch (const std::exception& e) {
        mensagem = e.what();
    }
    GravarResultadoDaExecucao(execucao, {.comando = "CONSULTAR",
                                         .chave = chave,
                                         .mensagem = mensagem,
                                         .segundoValor = consulta.Protocolo});
}

}  // namespace travio
