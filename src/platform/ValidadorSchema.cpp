#include "platform/ValidadorSchema.h"

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "platform/Arquivos.h"
#include "platform/BibliotecasXml.h"
#include "platform/Charset.h"
#include "platform/SemDestruir.h"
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

void ExigirArquivo(const std::string& arquivoXsd) {
    if (!ArquivoExiste(arquivoXsd)) {
        throw std::runtime_error("Arquivo de schema nao encontrado: " + arquivoXsd);
    }
}

// Every byte that could read as part of a URI's syntax is escaped: blanks, "%", "#", "?"...
std::string UriDoArquivo(const std::string& arquivo) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : arquivo) {
        const bool livre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' || c == '_' ||
                           c == '~';
        if (livre) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    return uri;
}

// A schema document that includes each file: parsed as one, the files share their includes.
DocumentoXml SchemaQueIncluiTodos(const std::vector<std::string>& arquivosXsd,
                                  const std::string& espacoDeNomes) {
    DocumentoXml doc(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr raiz = xmlNewDocNode(doc.get(), nullptr, BAD_CAST "schema", nullptr);
    xmlDocSetRootElement(doc.get(), raiz);
    xmlNsPtr xs = xmlNewNs(raiz, BAD_CAST "http://www.w3.org/2001/XMLSchema", BAD_CAST "xs");
    xmlSetNs(raiz, xs);
    xmlNewProp(raiz, BAD_CAST "targetNamespace", BAD_CAST espacoDeNomes.c_str());
    xmlNewProp(raiz, BAD_CAST "elementFormDefault", BAD_CAST "qualified");
    for (const std::string& arquivo : arquivosXsd) {
        xmlNodePtr inclusao = xmlNewChild(raiz, xs, BAD_CAST "include", nullptr);
        xmlNewProp(inclusao, BAD_CAST "schemaLocation", BAD_CAST UriDoArquivo(arquivo).c_str());
    }
    return doc;
}

}  // namespace

struct ValidadorSchema::Dados {
    DocumentoXml conjunto;  // the document that includes the files, when there are several
    std::unique_ptr<xmlSchema, LiberarSchema> schema;

    void Carregar(xmlSchemaParserCtxtPtr contexto, const std::string& descricao) {
        std::string erros;
        std::unique_ptr<xmlSchemaParserCtxt, LiberarContextoParser> parser(contexto);
        xmlSchemaSetParserStructuredErrors(parser.get(), AcumularErro, &erros);
        schema.reset(xmlSchemaParse(parser.get()));
        if (!schema) {
            throw std::runtime_error("Arquivo de schema invalido: " + descricao +
                                     (erros.empty() ? "" : " - " + Substituir(erros, "\n", " ")));
        }
    }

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
    ExigirArquivo(arquivoXsd);
    dados_->Carregar(xmlSchemaNewParserCtxt(arquivoXsd.c_str()), arquivoXsd);
}

ValidadorSchema::ValidadorSchema(const std::vector<std::string>& arquivosXsd,
                                 const std::string& espacoDeNomes)
    : dados_(std::make_unique<Dados>()) {
    IniciarBibliotecasXml();
    std::string descricao;
    for (const std::string& arquivo : arquivosXsd) {
        ExigirArquivo(arquivo);
        descricao += (descricao.empty() ? "" : ", ") + arquivo;
    }
    dados_->conjunto = SchemaQueIncluiTodos(arquivosXsd, espacoDeNomes);
    dados_->Carregar(xmlSchemaNewDocParserCtxt(dados_->conjunto.get()), descricao);
}

const ValidadorSchema& ValidadorSchema::DoProcesso(const std::vector<std::string>& arquivosXsd,
                                                   const std::string& espacoDeNomes) {
    struct Carregados {
        std::mutex trava;
        std::map<std::pair<std::vector<std::string>, std::string>, std::unique_ptr<ValidadorSchema>>
            porConjunto;
    };
    static SemDestruir<Carregados> carregados;
    Carregados& c = *carregados;
    std::lock_guard<std::mutex> trava(c.trava);
    std::unique_ptr<ValidadorSchema>& validador = c.porConjunto[{arquivosXsd, espacoDeNomes}];
    if (!validador) {
        validador = std::make_unique<ValidadorSchema>(arquivosXsd, espacoDeNomes);
    }
    return *validador;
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

bool ValidadorSchema::ValidarComElemento(const std::string& xml, const std::string& nome,
                                         const std::string& espacoDeNomes,
                                         std::string& motivo) const {
    motivo.clear();
    XmlAnalisado documento;
    documento.Interno().documento = LerDocumentoXml(xml);
    if (documento.Vazio()) {
        motivo = UltimoErroXml();
        return false;
    }
    return ValidarComElemento(documento, nome, espacoDeNomes, motivo);
}

bool ValidadorSchema::ValidarComElemento(const XmlAnalisado& documento, const std::string& nome,
                                         const std::string& espacoDeNomes,
                                         std::string& motivo) const {
    motivo.clear();
    xmlDocPtr doc = documento.Interno().documento.get();
    if (!dados_->Validar(doc, motivo)) {
        return false;
    }
    xmlNodePtr elemento = ProcurarElemento(xmlDocGetRootElement(doc), nome, espacoDeNomes);
    if (!elemento) {
        return true;
    }
    std::unique_ptr<xmlSchemaValidCtxt, LiberarContextoValidacao> ctx(
        xmlSchemaNewValidCtxt(dados_->schema.get()));
    xmlSchemaSetValidStructuredErrors(ctx.get(), AcumularErro, &motivo);
    return xmlSchemaValidateOneElement(ctx.get(), elemento) == 0;
}

}  // namespace travio
