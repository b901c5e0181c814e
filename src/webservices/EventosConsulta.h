#pragma once

#include <optional>
#include <string>
#include <vector>

namespace travio {

// One event a consultation's answer lists with the manifest.
struct EventoConsultado {
    std::string tpEvento;
    std::string nProt;    // the registration's protocol
    int cStat = 0;        // the registration's code
    std::string xMotivo;  // the registration's reason
    int nSeqEvento = 0;
    // The registration (retEventoMDFe) as the answer gives it.
    std::string retEvento;
    // The whole record (procEventoMDFe with the signed event and the registration), the
    // namespace declared, when the answer carries the signed event; empty otherwise.
    std::string registro;
};

// The events of the answer of a consultation, in the answer's order. An event that cannot be
// read is left out.
std::vector<EventoConsultado> EventosDaConsulta(const std::string& retornoXML);

// The last event of the type that the authority registered (135 or 136), if any.
std::optional<EventoConsultado> EventoRegistrado(const std::string& retornoXML,
                                                 const std::string& tpEvento);

}  // namespace travio
