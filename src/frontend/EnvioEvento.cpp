#include "frontend/EnvioEvento.h"

#include <filesystem>

#include "document/DataHora.h"
#include "document/Enumeracoes.h"
#include "engine/KoraCTe.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"

namespace travio {

namespace {

int AmbienteDoEvento(const TKoraCTe& motor) {
    return motor.Configuracoes.WebServices.Ambiente() == TTipoAmbiente::taProducao ? 1 : 2;
}

}  // namespace

std::unique_ptr<U_Evento::TEvento> NovoEvento(TKoraCTe& motor, int tipo) {
    auto evento = std::make_unique<U_Evento::TEvento>(
        motor.Configuracoes.Certificados.ObterCertificado(), motor.Configuracoes.Geral.TZD);
    evento->InfEvento.DefinirTpEvento(tipo);
    evento->InfEvento.tpAmb = AmbienteDoEvento(motor);
    evento->InfEvento.dhEvento = motor.Configuracoes.Geral.AgoraNoFuso();
    evento->DefinirPastaEventos(motor.Configuracoes.Geral.PastaSalvar());
    evento->DefinirPastaXML(motor.Configuracoes.Geral.PathSalvarXML);
    return evento;
}

TEvento& EnviarEvento(TKoraCTe& motor, U_Evento::TEvento& evento,
                      const std::string& sufixoRetorno) {
    auto chamada = std::make_unique<TEventoDoTipo>(motor.Servicos, sufixoRetorno);
    TEvento& referencia = *chamada;
    motor.Servicos.EventoAtual = std::move(chamada);
    referencia.XMLEvento = evento.GerarEvento();
    referencia.Transmitir();
    return referencia;
}

namespace {

// Where an older record of the event is kept: its name with the time before the extension, so
// that it stays an .xml file.
std::string NomeDoRegistroAntigo(const std::string& caminho) {
    const std::string extensao = ".xml";
    const std::string base =
        caminho.ends_with(extensao) ? caminho.substr(0, caminho.size() - extensao.size()) : caminho;
    const std::string hora = FormatarDataHora("hhnnss", Agora());
    std::string antigo = base + "-" + hora + extensao;
    for (int n = 1; ArquivoExiste(antigo); ++n) {
        antigo = base + "-" + hora + "-" + std::to_string(n) + extensao;
    }
    return antigo;
}

}  // namespace

std::string GravarEventoProcessado(const U_Evento::TEvento& evento, std::int64_t protocolo,
                                   const std::string& sufixo, const std::string& texto) {
    const std::string pasta = evento.PastaXML();
    if (std::string motivo; !pasta.empty() && !CriarPastas(pasta, motivo)) {
        throw Erro("Unable to create directory " + pasta + ": " + motivo);
    }
    const std::string caminho =
        JuntarCaminho(pasta, std::to_string(protocolo) + "_v01.00" + sufixo);
    if (ArquivoExiste(caminho)) {
        const std::string antigo = NomeDoRegistroAntigo(caminho);
        std::error_code erro;
        std::filesystem::rename(caminho, antigo, erro);
        if (erro) {
            throw Erro(caminho + ": " + erro.message());
        }
    }
    GravarArquivoAtomico(caminho, texto + "\r\n");
    return caminho;
}

std::string ArquivoDoEvento(const U_Evento::TEvento& evento, std::int64_t protocolo,
                            const std::string& sufixo) {
    return JuntarCaminho(evento.PastaXML(), std::to_string(protocolo) + "_v01.00" + sufixo);
}

std::string GuardarEvento(Execucao& execucao, const U_Evento::TEvento& evento,
                          std::int64_t protocolo, const std::string& sufixo,
                          const std::string& registro) {
    try {
        return GravarEventoProcessado(evento, protocolo, sufixo, registro);
    } catch (const std::exception& e) {
        Avisar(execucao, e);
        return std::string();
    }
}

void GravarDesfechoEvento(Execucao& execucao, const char* comando, const std::string& chave,
                          const std::string& resultado, std::int64_t protocolo) {
    GravarResultadoDaExecucao(
        execucao, {.comando = comando,
                   .chave = chave,
                   .mensagem = resultado,
                   .segundoValor = protocolo == 0 ? std::string() : std::to_string(protocolo)});
}

}  // namespace travio
