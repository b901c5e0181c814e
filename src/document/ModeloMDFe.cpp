#include "document/ModeloMDFe.h"

#include <utility>

#include "document/Constantes.h"
#include "document/TextoUtil.h"

namespace travio {

std::string TinfCIOTItem::CIOT() {
    std::string normalizado = std::as_const(*this).CIOT();
    if (normalizado != Aparar(CIOT_)) {
        CIOT_ = normalizado;
    }
    return normalizado;
}

std::string TinfCIOTItem::CIOT() const {
    std::string codigo = Aparar(CIOT_);
    if (codigo.size() < 12) {
        codigo.insert(0, 12 - codigo.size(), '0');
    }
    return codigo;
}

void TValePed::DefinirCategCombVeic(std::string_view texto) {
    if (const std::optional<int> categoria = TextoParaInteiro(texto)) {
        categCombVeic = *categoria;
    }
}

// The schema lets a manifest issued in contingency add "&sign=", whose content is defined by the
// authority's MOC Anexo II (DAMDFE, MDF-e portal dfe-portal.svrs.rs.gov.br); without that text
// at hand the parameter is left out, which the schema's pattern accepts.
std::string TCTe::qrCodMDFe() const {
    std::string chave = infCTe.ID;
    if (const std::size_t p = chave.find(kPrefixoIdMDFe); p != std::string::npos) {
        chave.erase(p, kPrefixoIdMDFe.size());
    }
    return std::string(kEnderecoQRCodeMDFe) + "?chMDFe=" + chave +
           "&tpAmb=" + AmbienteParaTexto(Ide.tpAmb);
}

}  // namespace travio
