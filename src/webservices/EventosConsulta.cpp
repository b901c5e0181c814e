#include "webservices/EventosConsulta.h"

#include <exception>
#include <string_view>

#include "document/CodigosAutoridade.h"
#include "document/Constantes.h"
#include "document/TextoUtil.h"
#include "platform/ArvoreXml.h"
#include "platform/Texto.h"

namespace travio {
namespace {

const std::string kInicio = "<procEventoMDFe";
const std::string kFim = "</procEventoMDFe>";

std::string TextoDe(const NoXml* no) {
    return no == nullptr ? std::string() : Aparar(no->texto);
}

// The record as a document of its own: inside the answer it takes the namespace from above.
std::string ComNamespace(std::string trecho) {
    const auto fimDaTag = trecho.find('>');
    const auto declaracao = trecho.find("xmlns=");
    if (declaracao == std::string::npos || declaracao > fimDaTag) {
        trecho.insert(kInicio.size(), " xmlns=\"" + std::string(kNamespaceMDFe) + "\"");
    }
    return trecho;
}

std::optional<EventoConsultado> LerEvento(const std::string& trecho) {
    NoXml raiz;
    try {
        raiz = LerArvoreXml(trecho);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const NoXml* evento = FilhoDe(FilhoDe(&raiz, "eventoMDFe"), "infEvento");
    const NoXml* registro = FilhoDe(FilhoDe(&raiz, "retEventoMDFe"), "infEvento");
    if (registro == nullptr) {
        return std::nullopt;
    }
    EventoConsultado e;
    e.tpEvento = TextoDe(FilhoDe(evento != nullptr ? evento : registro, "tpEvento"));
    if (e.tpEvento.empty()) {
        e.tpEvento = TextoDe(FilhoDe(registro, "tpEvento"));
    }
    e.nProt = TextoDe(FilhoDe(registro, "nProt"));
    e.cStat = TextoParaInteiro(TextoDe(FilhoDe(registro, "cStat"))).value_or(0);
    e.xMotivo = TextoDe(FilhoDe(registro, "xMotivo"));
    e.nSeqEvento = TextoParaInteiro(TextoDe(FilhoDe(registro, "nSeqEvento"))).value_or(0);
    const auto inicioRetorno = trecho.find("<retEventoMDFe");
    const auto fimRetorno = trecho.find("</retEventoMDFe>");
    if (inicioRetorno != std::string::npos && fimRetorno != std::string::npos &&
        fimRetorno > inicioRetorno) {
        e.retEvento = trecho.substr(inicioRetorno, fimRetorno + 16 - inicioRetorno);
    }
    if (evento != nullptr) {
        e.registro = ComNamespace(trecho);
    }
    return e;
}

}  // namespace

std::vector<EventoConsultado> EventosDaConsulta(const std::string& retornoXML) {
    std::vector<EventoConsultado> eventos;
    for (auto inicio = retornoXML.find(kInicio); inicio != std::string::npos;
         inicio = retornoXML.find(kInicio, inicio + kInicio.size())) {
        const auto fim = retornoXML.find(kFim, inicio);
        if (fim == std::string::npos) {
            break;
        }
        if (auto evento = LerEvento(retornoXML.substr(inicio, fim + kFim.size() - inicio))) {
            eventos.push_back(*evento);
        }
    }
    return eventos;
}

std::optional<EventoConsultado> EventoRegistrado(const std::string& retornoXML,
                                                 const std::string& tpEvento) {
    std::optional<EventoConsultado> ultimo;
    for (const EventoConsultado& e : EventosDaConsulta(retornoXML)) {
        if (e.tpEvento == tpEvento &&
            (e.cStat == kEventoRegistrado || e.cStat == kEventoRegistradoSemVinculo) &&
            !e.nProt.empty()) {
            ultimo = e;
        }
    }
    return ultimo;
}

}  // namespace travio
