#include "platform/ValidadorSchema.h"

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <stdexcept>

#include "platform/Arquivos.h"
#include "platform/BibliotecasXml.h"
#include "platform/Charset.h"
#include "platform/Texto.h"

namespace travio {
namespace {

struct LiberarSchema {
    void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); }
};
struct LiberarContextoParser {
    void operator()(xmlSchemaParserCtxtPtr c) const { xmlSchemaFreeParserCtxt(c); }
};
struct LiberarContextoValidacao {
    void operator()(xmlSchemaValidCtxtPtr c) const { xmlSchemaFreeValidCtxt(c); }
};

void AcumularErro(void* destino, xmlErrorPtr erro) {
    auto* texto = static_cast<std::string*>(destino);
    if (!erro || !erro->message) {
        return;
    }
    if (!texto->empty()) {
        texto->append("\n");
    }
    texto->append(Aparar(Substituir(erro->message, "\n", " ")));
}

xmlNodePtr ProcurarElemento(xmlNodePtr no, const std::string& nome, const std::string& ns) {
    for (; no; no = no->next) {
        if (no->type == XML_ELEMENT_NODE && nome == reinterpret_cast<const char*>(no->name) &&
            no->ns && ns == reinterpret_cast<const char*>(no->ns->href)) {
            return no;
        }
        if (xmlNodePtr achado = ProcurarElemento(no->children, nome, ns)) {
            return achado;
        }
    }
    return nullptr;
}

}  // namespace

struct ValidadorSchema::Dados {
    std::unique_ptr<xmlSchema, LiberarSchema> schema;

    bool Validar(xmlDocPtr doc, std::string& motivo) const {
        std::unique_ptr<xmlSchemaValidCtxt, LiberarContextoValidacao> ctx(
            xmlSchemaNewValidCtxt(schema.get()));
        xmlSchemaSetValidStructuredErrors(ctx.get(), AcumularErro, &motivo);
        return xmlSchemaValidateDoc(ctx.get(), doc) == 0;
    }
};

ValidadorSchema::ValidadorSchema(const std::string& arquivoXsd)
    : dados_(std::make_unique<Dados>()) {
    IniciarBibliotecasXml();
    if (!ArquivoExiste(arquivoXsd)) {
        throw std::runtime_error("Arquivo de schema nao encontrado: " + arquivoXsd);
    }
    std::string erros;
    std::unique_ptr<xmlSchemaParserCtxt, LiberarContextoParser> parser(
        xmlSchemaNewParserCtxt(AnsiParaUtf8(arquivoXsd).c_str()));
    xmlSchemaSetParserStructuredErrors(parser.get(), AcumularErro, &erros);
    dados_->schema.reset(xmlSchemaParse(parser.get()));
    if (!dados_->schema) {
        throw std::runtime_error("Arquivo de schema invalido: " + arquivoXsd +
                                 (erros.empty() ? "" : " - " + Substituir(erros, "\n", " ")));
    }
}

ValidadorSchema::~ValidadorSchema() = default;

bool ValidadorSchema::Validar(const std::string& xml, std::string& motivo) const {
    motivo.clear();
    DocumentoXml doc = LerDocumentoXml(xml);
    if (!doc) {
        motivo = UltimoErroXml();
        return false;
    }
    return dados_->Validar(doc.get(), motivo);
}

bool ValidadorSchema::ValidarElemento(const std::string& xml, const std::string& nome,
                                      const std::string& espacoDeNomes, std::string& motivo) const {
    motivo.clear();
    DocumentoXml doc = LerDocumentoXml(xml);
    if (!doc) {
        motivo = UltimoErroXml();
        return false;
    }
    xmlNodePtr elemento = ProcurarElemento(xmlDocGetRootElement(doc.get()), nome, espacoDeNomes);
    if (!elemento) {
        return true;
    }
    DocumentoXml parte(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr copia = xmlDocCopyNode(elemento, parte.get(), 1);
    xmlDocSetRootElement(parte.get(), copia);
    xmlReconciliateNs(parte.get(), copia);
    return dados_->Validar(parte.get(), motivo);
}

}  // namespace travio
