#pragma once

#include <string>
#include <string_view>

#include "document/ModeloMDFe.h"

namespace travio {

class TKoraCTe;

// Replaces the engine's documents by one new document (with its creation defaults and the
// configured zone offset) and fills it from the TXT file, line by line. Returns true; the first
// line that fails ends the import with an Erro whose message names the line's group and field,
// and the document keeps what the earlier lines set. A file that cannot be read raises the
// platform's std::runtime_error, and the engine then holds the one new, empty document.
bool ImportarTXT(TKoraCTe& motor, const std::string& caminho);

// Applies the lines of a TXT text to the document in order: lines end in CR LF or LF, the last
// one needs no line break, and a line whose first field is no tag of the layout is skipped.
void ImportarTextoTXT(TCTe& documento, std::string_view texto);

}  // namespace travio
