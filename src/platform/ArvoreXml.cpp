#include "platform/ArvoreXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "platform/BibliotecasXml.h"
#include "platform/Charset.h"
#include "platform/XmlBemFormado.h"

namespace travio {
namespace {

std::string TextoDe(const xmlChar* utf8) {
    return utf8 == nullptr ? std::string() : Utf8ParaAnsi(reinterpret_cast<const char*>(utf8));
}

NoXml Converter(xmlNode* elemento) {
    NoXml no;
    no.nome = TextoDe(elemento->name);
    no.linha = static_cast<int>(xmlGetLineNo(elemento));
    for (xmlAttr* atributo = elemento->properties; atributo != nullptr; atributo = atributo->next) {
        xmlChar* valor = xmlNodeListGetString(elemento->doc, atributo->children, 1);
        no.atributos.emplace_back(TextoDe(atributo->name), TextoDe(valor));
        xmlFree(valor);
    }
    for (xmlNode* filho = elemento->children; filho != nullptr; filho = filho->next) {
        if (filho->type == XML_ELEMENT_NODE) {
            no.filhos.push_back(Converter(filho));
        } else if (filho->type == XML_TEXT_NODE || filho->type == XML_CDATA_SECTION_NODE) {
            no.texto += TextoDe(filho->content);
        }
    }
    return no;
}

}  // namespace

const std::string* NoXml::Atributo(std::string_view nomeAtributo) const {
    for (const auto& [nomeDele, valor] : atributos) {
        if (nomeDele == nomeAtributo) {
            return &valor;
        }
    }
    return nullptr;
}

NoXml LerArvoreXml(std::string_view texto) {
    // The check refuses a DOCTYPE before anything of it is read and tells the line of a fault.
    std::string motivo;
    if (!XmlBemFormado(texto, motivo)) {
        throw ErroXmlMalFormado(motivo);
    }
    DocumentoXml documento = LerDocumentoXml(std::string(texto));
    xmlNode* raiz = documento ? xmlDocGetRootElement(documento.get()) : nullptr;
    if (raiz == nullptr) {
        throw ErroXmlMalFormado(UltimoErroXml());
    }
    return Converter(raiz);
}

}  // namespace travio
