#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "config/Configuracoes.h"
#include "document/ModeloMDFe.h"
#include "import/LinhasTXT.h"

namespace travio {

// A new document of the settings (NovoManifesto) filled from the TXT file, line by line. The
// first line that fails ends the import with an Erro whose message names the line's group and
// field. A file larger than kTamanhoMaximoTXT raises Erro without being read, and so does a file
// holding a zero byte (UTF-16 or UTF-32 text, or no text at all). A file that cannot be read
// raises the platform's std::runtime_error.
TCTe ImportarTXT(const std::string& caminho, const TConfiguracoes& configuracoes);

// Applies the lines of a TXT text (as PercorrerLinhasTXT gives them, with its checks) to the
// document in order; a line whose first field is no tag of the layout is skipped. Gives the tags
// of the lines it applied, upper-cased.
std::set<std::string> ImportarTextoTXT(TCTe& documento, std::string_view texto);

// As ImportarTXT, for a manifest that is to be issued: when the file lacks a line whose group
// the layout requires, the import fails naming those lines, e.g. "O arquivo TXT nao tem a linha
// obrigatoria TOT (totais do MDF-e)", rather than leave it to the schema to name a field of the
// missing group.
TCTe ImportarManifestoTXT(const std::string& caminho, const TConfiguracoes& configuracoes);

}  // namespace travio
