#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>

namespace travio {

struct LiberarDocumentoXml {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocumentoXml = std::unique_ptr<xmlDoc, LiberarDocumentoXml>;

// Initialises libxml2 and xmlsec once for the process, with every network access refused.
void IniciarBibliotecasXml();

// Parses the text without loading anything from outside it (no network, no external entities,
// no DTD); null when it is not well-formed.
DocumentoXml LerDocumentoXml(const std::string& texto);

// The message of the last libxml2 error, on one line.
std::string UltimoErroXml();

}  // namespace travio
