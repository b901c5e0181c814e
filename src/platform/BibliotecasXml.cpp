#include "platform/BibliotecasXml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmlsec.h>

#include <stdexcept>

#include "platform/Texto.h"

namespace travio {
namespace {

xmlParserInputPtr RecusarEntidadesExternas(const char* url, const char*, xmlParserCtxtPtr ctxt) {
    // Schema files include each other by relative path; anything else is refused.
    std::string endereco = url ? url : "";
    if (!endereco.empty() &&
        (endereco.find("://") == std::string::npos || endereco.rfind("file://", 0) == 0)) {
        return xmlNewInputFromFile(ctxt, url);
    }
    return nullptr;
}

class BibliotecasXml {
  public:
    BibliotecasXml() {
        xmlInitParser();
        xmlSetExternalEntityLoader(RecusarEntidadesExternas);
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 ||
            xmlSecCryptoInit() < 0) {
            throw std::runtime_error("xmlsec nao pode ser iniciado");
        }
    }
    ~BibliotecasXml() {
        xmlSecCryptoShutdown();
        xmlSecCryptoAppShutdown();
        xmlSecShutdown();
        xmlCleanupParser();
    }
    BibliotecasXml(const BibliotecasXml&) = delete;
    BibliotecasXml& operator=(const BibliotecasXml&) = delete;
};

}  // namespace

void LiberarContextoXml::operator()(_xmlParserCtxt* contexto) const {
    if (contexto->myDoc != nullptr) {
        xmlFreeDoc(contexto->myDoc);
        contexto->myDoc = nullptr;
    }
    xmlFreeParserCtxt(contexto);
}

void LiberarTextoXml::operator()(unsigned char* texto) const {
    xmlFree(texto);
}

void LiberarDocumentoXml::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

void IniciarBibliotecasXml() {
    static const BibliotecasXml bibliotecas;
}

DocumentoXml LerDocumentoXml(const std::string& texto) {
    IniciarBibliotecasXml();
    xmlResetLastError();
    return DocumentoXml(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "documento.xml",
                                      nullptr, XML_PARSE_NONET));
}

std::string UltimoErroXml() {
    const xmlError* erro = xmlGetLastError();
    if (!erro || !erro->message) {
        return std::string();
    }
    std::string mensagem = Aparar(Substituir(erro->message, "\n", " "));
    if (erro->line > 0) {
        mensagem += " (linha " + std::to_string(erro->line) + ")";
    }
    return mensagem;
}

}  // namespace travio
