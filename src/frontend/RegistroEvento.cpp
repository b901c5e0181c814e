#include "frontend/RegistroEvento.h"

#include <charconv>
#include <exception>
#include <optional>

#include "document/CodigosAutoridade.h"
#include "document/TextoUtil.h"
#include "engine/KoraCTe.h"
#include "frontend/ComandoConsultas.h"
#include "frontend/EnvioEvento.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "webservices/Evento.h"
#include "webservices/EventosConsulta.h"

namespace travio {
namespace {

constexpr int kUltimaTentativa = 15;

std::int64_t Protocolo(const std::string& texto) {
    std::int64_t valor = 0;
    const char* fim = texto.data() + texto.size();
    const auto [ate, erro] = std::from_chars(texto.data(), fim, valor);
    return erro == std::errc() && ate == fim ? valor : 0;
}

std::string Detalhe(const std::string& evento) {
    const auto inicio = evento.find("<detEvento");
    const auto fim = evento.find("</detEvento>");
    return inicio == std::string::npos || fim == std::string::npos
               ? std::string()
               : evento.substr(inicio, fim - inicio);
}

std::string SufixoDoRegistro(int tipo) {
    return "-evento" + U_Evento::NomeDoTipoDeEvento(tipo) + ".xml";
}

// The signed event a former run left for this sequence number, before this run replaces it.
std::string EnvioAnterior(const U_Evento::TEvento& evento) {
    const std::string caminho = JuntarCaminho(evento.PastaEventos(), evento.NomeArquivo());
    try {
        return evento.NomeArquivo().empty() || !ArquivoExiste(caminho) ? std::string()
                                                                       : LerArquivo(caminho);
    } catch (const std::exception&) {
        return std::string();
    }
}

std::unique_ptr<U_Evento::TEvento> MontarEvento(TKoraCTe& motor, const std::string& chave,
                                                const PedidoEvento& pedido, int tentativa) {
    auto evento = NovoEvento(motor, pedido.tipo);
    U_Evento::TInfEvento& inf = evento->InfEvento;
    inf.cOrgao = TextoParaInteiro(chave.substr(0, 2)).value_or(0);
    const std::string autor = chave.substr(6, 14);
    inf.DefinirCNPJ(autor.rfind("000", 0) == 0 ? autor.substr(3, 11) : autor);
    inf.chMDFe = chave;
    inf.nSeqEvento = tentativa;
    pedido.preencher(inf);
    return evento;
}

// The registration of the former run's event under this sequence number, when the authority
// lists it and that event said what this one says.
std::optional<EventoConsultado> RegistroPerdido(TKoraCTe& motor, const std::string& chave,
                                                const std::string& anterior,
                                                const std::string& atual, int tipo, int tentativa) {
    if (anterior.empty() || Detalhe(anterior) != Detalhe(atual)) {
        return std::nullopt;
    }
    ConsultarMDFe(motor, chave);
    for (const EventoConsultado& e : EventosDaConsulta(motor.Servicos.Consulta.RetornoXML)) {
        if (e.tpEvento == std::to_string(tipo) && e.nSeqEvento == tentativa &&
            (e.cStat == kEventoRegistrado || e.cStat == kEventoRegistradoSemVinculo) &&
            Protocolo(e.nProt) > 0 && !e.retEvento.empty()) {
            return e;
        }
    }
    return std::nullopt;
}

}  // namespace

void RegistrarEvento(Execucao& execucao, const std::string& chave, const PedidoEvento& pedido,
                     std::string& resultado, std::int64_t& protocolo) {
    resultado.clear();
    protocolo = 0;
    TKoraCTe& motor = *execucao.motor;
    const std::string nome = U_Evento::NomeDoTipoDeEvento(pedido.tipo);
    try {
        for (int tentativa = 1; tentativa <= kUltimaTentativa; ++tentativa) {
            auto evento = MontarEvento(motor, chave, pedido, tentativa);
            const std::string anterior = EnvioAnterior(*evento);
            TEvento& chamada = EnviarEvento(motor, *evento, "-" + Minusculas(nome) + ".xml");
            const TEventoRetorno& retorno = *chamada.Retorno;
            resultado = std::to_string(retorno.cStat) + "-" + retorno.xMotivo;
            if (retorno.cStat == kEventoRegistrado) {
                protocolo = retorno.nProt;
                GuardarEvento(execucao, *evento, retorno.nProt, SufixoDoRegistro(pedido.tipo),
                              chamada.MontarProcEvento(chamada.XMLEvento, chamada.RetornoXML));
                return;
            }
            if (retorno.cStat != kEventoDuplicado) {
                return;
            }
            if (const auto perdido = RegistroPerdido(motor, chave, anterior, chamada.XMLEvento,
                                                     pedido.tipo, tentativa)) {
                protocolo = Protocolo(perdido->nProt);
                resultado = std::to_string(perdido->cStat) + "-" + perdido->xMotivo;
                if (!ArquivoExiste(
                        ArquivoDoEvento(*evento, protocolo, SufixoDoRegistro(pedido.tipo)))) {
                    GuardarEvento(execucao, *evento, protocolo, SufixoDoRegistro(pedido.tipo),
                                  chamada.MontarProcEvento(anterior, perdido->retEvento));
                }
                // The former run's signed event is the one registered: it stays as it was sent.
                GravarArquivoAtomico(JuntarCaminho(evento->PastaEventos(), evento->NomeArquivo()),
                                     anterior);
                return;
            }
        }
    } catch (const std::exception& e) {
        resultado = e.what();
        throw;
    }
}

}  // namespace travio
