#pragma once

#include <span>
#include <string_view>

#include "document/ModeloMDFe.h"
#include "import/LeitorTXT.h"

namespace travio {

// Fills the document from the fields of one line of its group.
using TTratadorLinhaTXT = void (*)(TCTe& documento, const TCampos& campos);

// One record group of the TXT layout.
struct TGrupoTXT {
    std::string_view tag;          // upper case, as the tag of a line is compared
    std::string_view prefixoErro;  // put before the message of any error of its lines
    TTratadorLinhaTXT tratador;
};

// Every group of the layout, in the order of the layout.
std::span<const TGrupoTXT> GruposTXT();

// The group whose tag equals the text exactly; none for any other text.
const TGrupoTXT* GrupoDaTag(std::string_view tag);

// Runs the group's handler; any error of the line is raised again as an Erro whose message is the
// group's prefix followed by the message caught. What the line set before failing stays set.
void AplicarGrupoTXT(const TGrupoTXT& grupo, TCTe& documento, const TCampos& campos);

// Splits the line and applies it by its first field, upper-cased (a to z only) and untrimmed.
// False when that is no tag of the layout: the line then changes nothing.
bool ImportarLinhaTXT(TCTe& documento, std::string_view linha);

}  // namespace travio
