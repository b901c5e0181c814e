#pragma once

// For the platform layer only: the libxml2 handles shared by its XML units.

#include <memory>
#include <string>

#include "platform/XmlAnalisado.h"

struct _xmlDoc;
struct _xmlParserCtxt;

namespace travio {

struct LiberarDocumentoXml {
    void operator()(_xmlDoc* doc) const;
};
using DocumentoXml = std::unique_ptr<_xmlDoc, LiberarDocumentoXml>;

// A parser context with the document it may have built, both freed together.
struct LiberarContextoXml {
    void operator()(_xmlParserCtxt* contexto) const;
};
using ContextoXml = std::unique_ptr<_xmlParserCtxt, LiberarContextoXml>;

// Text that libxml2 allocated.
struct LiberarTextoXml {
    void operator()(unsigned char* texto) const;
};
using TextoXml = std::unique_ptr<unsigned char, LiberarTextoXml>;

struct XmlAnalisado::Dados {
    DocumentoXml documento;
};

// Initialises libxml2 and xmlsec once for the process, with every network access refused.
void IniciarBibliotecasXml();

// Parses the text without loading anything from outside it (no network, no external entities,
// no DTD); null when it is not well-formed.
DocumentoXml LerDocumentoXml(const std::string& texto);

// The message of the last libxml2 error, on one line.
std::string UltimoErroXml();

}  // namespace travio
