#include "platform/AssinadorXml.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <xmlsec/base64.h>
#include <xmlsec/buffer.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/BibliotecasXml.h"
#include "platform/CertificadoDigitalInterno.h"
#include "platform/XmlAnalisado.h"

namespace travio {
namespace {

using Motivo = FalhaAssinaturaXml::Motivo;

struct LiberarDsigCtx {
    void operator()(xmlSecDSigCtxPtr ctx) const { xmlSecDSigCtxDestroy(ctx); }
};
struct LiberarChaveXmlSec {
    void operator()(xmlSecKeyPtr chave) const { xmlSecKeyDestroy(chave); }
};

// References point at Id attributes; a parsed document without a DTD does not know they are IDs.
void RegistrarIds(xmlDocPtr doc, xmlNodePtr no, std::vector<xmlAttrPtr>& registrados) {
    for (; no; no = no->next) {
        if (no->type != XML_ELEMENT_NODE) {
            continue;
        }
        for (xmlAttrPtr atributo = no->properties; atributo; atributo = atributo->next) {
            if (xmlStrEqual(atributo->name, BAD_CAST "Id")) {
                std::unique_ptr<xmlChar, decltype(xmlFree)> valor(
                    xmlNodeListGetString(doc, atributo->children, 1), xmlFree);
                if (valor && !xmlGetID(doc, valor.get()) &&
                    xmlAddID(nullptr, doc, valor.get(), atributo)) {
                    registrados.push_back(atributo);
                }
            }
        }
        RegistrarIds(doc, no->children, registrados);
    }
}

// A signature that is signed again gets its values and certificate written anew. The
// certificate goes into the template as it is: xmlsec would copy it from the key twice (as the
// key's own and as one of KeyInfo's), and one copy would then have to be taken out of the text.
void PrepararTemplate(xmlNodePtr assinatura, const CertificadoDigital& certificado) {
    for (const xmlChar* nome : {xmlSecNodeDigestValue, xmlSecNodeSignatureValue}) {
        xmlNodePtr no = xmlSecFindNode(assinatura, nome, xmlSecDSigNs);
        if (no) {
            xmlNodeSetContent(no, BAD_CAST "");
        }
    }
    xmlNodePtr keyInfo = xmlSecFindChild(assinatura, xmlSecNodeKeyInfo, xmlSecDSigNs);
    if (!keyInfo) {
        keyInfo = xmlSecAddChild(assinatura, xmlSecNodeKeyInfo, xmlSecDSigNs);
    }
    while (keyInfo->children) {
        xmlNodePtr filho = keyInfo->children;
        xmlUnlinkNode(filho);
        xmlFreeNode(filho);
    }
    xmlNodePtr x509Data = xmlSecAddChild(keyInfo, xmlSecNodeX509Data, xmlSecDSigNs);
    xmlNodePtr x509Certificate = xmlSecAddChild(x509Data, xmlSecNodeX509Certificate, xmlSecDSigNs);
    if (!x509Certificate) {
        throw FalhaAssinaturaXml(Motivo::ChaveInvalida, "certificado");
    }
    xmlNodeSetContent(x509Certificate, BAD_CAST certificado.CertificadoBase64().c_str());
}

// The OpenSSL queue's oldest reason, emptied: a token that was removed says so there.
std::string UltimoErroOpenSsl() {
    std::string texto = "EVP_DigestSign";
    if (const unsigned long codigo = ERR_get_error()) {
        char linha[256];
        ERR_error_string_n(codigo, linha, sizeof linha);
        texto += std::string(": ") + linha;
    }
    ERR_clear_error();
    return texto;
}

struct LiberarEvpPkey {
    void operator()(EVP_PKEY* chave) const { EVP_PKEY_free(chave); }
};
using ChaveEvp = std::unique_ptr<EVP_PKEY, LiberarEvpPkey>;

// xmlsec signs only with a key whose private part it can read, which a token never gives. Its
// signature is then made with a key of the moment and replaced below; the canonical SignedInfo it
// signs does not depend on the key.
ChaveEvp ChaveParaXmlsec(const DadosCertificado& dados) {
    if (!dados.chaveNoDispositivo) {
        EVP_PKEY_up_ref(dados.chave.Obter());
        return ChaveEvp(dados.chave.Obter());
    }
    ChaveEvp substituta(EVP_RSA_gen(1024));
    if (!substituta) {
        throw FalhaAssinaturaXml(Motivo::ChaveInvalida, "EVP_RSA_gen");
    }
    return substituta;
}

// The private key alone: with no certificate in the key, xmlsec leaves X509Data as the template
// has it.
std::unique_ptr<xmlSecKey, LiberarChaveXmlSec> ChaveXmlsec(ChaveEvp chavePrivada) {
    std::unique_ptr<xmlSecKey, LiberarChaveXmlSec> chave(xmlSecKeyCreate());
    if (!chave) {
        throw FalhaAssinaturaXml(Motivo::ChaveInvalida, "xmlSecKeyCreate");
    }
    xmlSecKeyDataPtr dados = xmlSecOpenSSLEvpKeyAdopt(chavePrivada.get());
    if (!dados) {
        throw FalhaAssinaturaXml(Motivo::ChaveInvalida, "xmlSecOpenSSLEvpKeyAdopt");
    }
    static_cast<void>(chavePrivada.release());
    if (xmlSecKeySetValue(chave.get(), dados) < 0) {
        xmlSecKeyDataDestroy(dados);
        throw FalhaAssinaturaXml(Motivo::ChaveInvalida, "xmlSecKeySetValue");
    }
    return chave;
}

// RSA with SHA-1 and PKCS#1 v1.5 padding, as the layout requires; on a token the key signs on
// the device, and a token that went away fails here.
std::vector<unsigned char> AssinarRsaSha1(const DadosCertificado& certificado,
                                          const xmlSecByte* dados, std::size_t tamanho) {
    const Motivo motivo =
        certificado.chaveNoDispositivo ? Motivo::DispositivoFalhou : Motivo::AssinaturaFalhou;
    EVP_PKEY* chave = certificado.chave.Obter();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* parametros = nullptr;
    std::size_t tamanhoAssinatura = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), &parametros, EVP_sha1(), nullptr, chave) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(parametros, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &tamanhoAssinatura, dados, tamanho) != 1) {
        throw FalhaAssinaturaXml(motivo, UltimoErroOpenSsl());
    }
    std::vector<unsigned char> assinatura(tamanhoAssinatura);
    if (EVP_DigestSign(ctx.get(), assinatura.data(), &tamanhoAssinatura, dados, tamanho) != 1) {
        throw FalhaAssinaturaXml(motivo, UltimoErroOpenSsl());
    }
    assinatura.resize(tamanhoAssinatura);
    return assinatura;
}

// Written as xmlsec writes its own value: Base64 in lines of its default size, between line
// breaks.
void GravarValorAssinatura(xmlNodePtr assinatura, const std::vector<unsigned char>& valor) {
    xmlNodePtr no = xmlSecFindChild(assinatura, xmlSecNodeSignatureValue, xmlSecDSigNs);
    std::unique_ptr<xmlChar, decltype(xmlFree)> base64(
        xmlSecBase64Encode(valor.data(), static_cast<xmlSecSize>(valor.size()),
                           xmlSecBase64GetDefaultLineSize()),
        xmlFree);
    if (!no || !base64) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "SignatureValue");
    }
    const std::string texto =
        "\n" + std::string(reinterpret_cast<const char*>(base64.get())) + "\n";
    xmlNodeSetContent(no, BAD_CAST texto.c_str());
}

// The signature as this system writes its template: C14N 1.0 without comments for SignedInfo,
// RSA-SHA1, one Reference to an element by its Id, the enveloped-signature and C14N 1.0
// transforms, SHA-1. xmlsec canonicalises SignedInfo over a node set, walking every node of the
// document to render its few hundred bytes, and keeps each node of the reference in an XPath
// node set; this form is signed with libxml2's canonicalisation directly, to the same bytes.
struct AssinaturaConhecida {
    xmlNodePtr signedInfo = nullptr;
    xmlNodePtr digestValue = nullptr;
    xmlNodePtr referenciado = nullptr;
};

std::vector<xmlNodePtr> FilhosElemento(xmlNodePtr no) {
    std::vector<xmlNodePtr> filhos;
    for (xmlNodePtr filho = no->children; filho; filho = filho->next) {
        if (filho->type == XML_ELEMENT_NODE) {
            filhos.push_back(filho);
        }
    }
    return filhos;
}

bool Eh(xmlNodePtr no, const xmlChar* nome) {
    return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, nome) && no->ns &&
           xmlStrEqual(no->ns->href, xmlSecDSigNs);
}

// The element's only attribute is Algorithm with that value, and it has no element inside.
bool SoAlgoritmo(xmlNodePtr no, const xmlChar* algoritmo) {
    const xmlAttrPtr atributo = no->properties;
    if (!atributo || atributo->next || atributo->ns ||
        !xmlStrEqual(atributo->name, xmlSecAttrAlgorithm) || !FilhosElemento(no).empty()) {
        return false;
    }
    std::unique_ptr<xmlChar, decltype(xmlFree)> valor(xmlGetProp(no, xmlSecAttrAlgorithm), xmlFree);
    return valor && xmlStrEqual(valor.get(), algoritmo);
}

bool TransformacoesConhecidas(xmlNodePtr transforms) {
    for (xmlNodePtr transform : FilhosElemento(transforms)) {
        if (!Eh(transform, xmlSecNodeTransform) || (!SoAlgoritmo(transform, xmlSecHrefEnveloped) &&
                                                    !SoAlgoritmo(transform, xmlSecHrefC14N))) {
            return false;
        }
    }
    return true;
}

// The element the Reference names by "#Id", when the Reference is of the known form.
xmlNodePtr Referenciado(xmlDocPtr doc, xmlNodePtr reference) {
    const xmlAttrPtr atributo = reference->properties;
    if (!atributo || atributo->next || atributo->ns ||
        !xmlStrEqual(atributo->name, BAD_CAST "URI")) {
        return nullptr;
    }
    std::unique_ptr<xmlChar, decltype(xmlFree)> uri(xmlGetProp(reference, BAD_CAST "URI"), xmlFree);
    if (!uri || uri.get()[0] != '#' || xmlStrncmp(uri.get(), BAD_CAST "#xpointer(", 10) == 0) {
        return nullptr;
    }
    const xmlAttrPtr id = xmlGetID(doc, uri.get() + 1);
    return id ? id->parent : nullptr;
}

// Inclusive canonicalisation carries the xml: attributes of the ancestors into a subset; none of
// this system's documents has one, and such a document is left to xmlsec.
bool AncestralComAtributoXml(xmlNodePtr no) {
    for (xmlNodePtr acima = no->parent; acima && acima->type == XML_ELEMENT_NODE;
         acima = acima->parent) {
        for (xmlAttrPtr atributo = acima->properties; atributo; atributo = atributo->next) {
            if (atributo->ns && xmlStrEqual(atributo->ns->href, XML_XML_NAMESPACE)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<AssinaturaConhecida> FormaConhecida(xmlDocPtr doc, xmlNodePtr assinatura) {
    const std::vector<xmlNodePtr> partes = FilhosElemento(assinatura);
    if (partes.size() != 3 || !Eh(partes[0], xmlSecNodeSignedInfo) ||
        !Eh(partes[1], xmlSecNodeSignatureValue) || !Eh(partes[2], xmlSecNodeKeyInfo) ||
        AncestralComAtributoXml(partes[0])) {
        return std::nullopt;
    }
    const std::vector<xmlNodePtr> info = FilhosElemento(partes[0]);
    if (info.size() != 3 || !Eh(info[0], xmlSecNodeCanonicalizationMethod) ||
        !SoAlgoritmo(info[0], xmlSecHrefC14N) || !Eh(info[1], xmlSecNodeSignatureMethod) ||
        !SoAlgoritmo(info[1], xmlSecHrefRsaSha1) || !Eh(info[2], xmlSecNodeReference)) {
        return std::nullopt;
    }
    const std::vector<xmlNodePtr> referencia = FilhosElemento(info[2]);
    if (referencia.size() != 3 || !Eh(referencia[0], xmlSecNodeTransforms) ||
        !TransformacoesConhecidas(referencia[0]) || !Eh(referencia[1], xmlSecNodeDigestMethod) ||
        !SoAlgoritmo(referencia[1], xmlSecHrefSha1) || !Eh(referencia[2], xmlSecNodeDigestValue) ||
        !FilhosElemento(referencia[2]).empty()) {
        return std::nullopt;
    }
    xmlNodePtr referenciado = Referenciado(doc, info[2]);
    if (!referenciado) {
        return std::nullopt;
    }
    return AssinaturaConhecida{partes[0], referencia[2], referenciado};
}

// What the enveloped-signature transform leaves of the referenced element: the element and all
// within it, less the signature and all within that.
struct Referencia {
    xmlNodePtr referenciado;
    xmlNodePtr assinatura;
};

int NoDaReferencia(void* dados, xmlNodePtr no, xmlNodePtr pai) {
    const auto* referencia = static_cast<const Referencia*>(dados);
    bool dentro = false;
    for (xmlNodePtr acima = no->type == XML_NAMESPACE_DECL ? pai : no; acima;
         acima = acima->parent) {
        if (acima == referencia->assinatura) {
            return 0;
        }
        dentro = dentro || acima == referencia->referenciado;
    }
    return dentro ? 1 : 0;
}

struct LiberarMdCtx {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

int EscreverNoResumo(void* contexto, const char* dados, int tamanho) {
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(contexto), dados,
                         static_cast<std::size_t>(tamanho)) != 1) {
        return -1;
    }
    return tamanho;
}

// The canonical bytes stream into the digest: the referenced element is most of the document.
std::vector<unsigned char> ResumoSha1(xmlDocPtr doc, xmlC14NIsVisibleCallback visivel,
                                      void* dados) {
    std::unique_ptr<EVP_MD_CTX, LiberarMdCtx> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "EVP_DigestInit_ex");
    }
    xmlOutputBufferPtr saida =
        xmlOutputBufferCreateIO(EscreverNoResumo, nullptr, ctx.get(), nullptr);
    if (!saida) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "xmlOutputBufferCreateIO");
    }
    const int escrito = xmlC14NExecute(doc, visivel, dados, XML_C14N_1_0, nullptr, 0, saida);
    if (xmlOutputBufferClose(saida) < 0 || escrito < 0) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "C14N");
    }
    std::vector<unsigned char> resumo(EVP_MAX_MD_SIZE);
    unsigned int tamanho = 0;
    if (EVP_DigestFinal_ex(ctx.get(), resumo.data(), &tamanho) != 1) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "EVP_DigestFinal_ex");
    }
    resumo.resize(tamanho);
    return resumo;
}

void GravarResumo(xmlNodePtr digestValue, const std::vector<unsigned char>& resumo) {
    std::unique_ptr<xmlChar, decltype(xmlFree)> base64(
        xmlSecBase64Encode(resumo.data(), static_cast<xmlSecSize>(resumo.size()),
                           xmlSecBase64GetDefaultLineSize()),
        xmlFree);
    if (!base64) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "DigestValue");
    }
    xmlNodeSetContent(digestValue, base64.get());
}

// SignedInfo canonicalised on a copy that stands alone, carrying the namespaces in scope where
// it stands: those are what inclusive C14N renders on the apex of a subset.
std::string SignedInfoCanonico(xmlDocPtr doc, xmlNodePtr signedInfo) {
    DocumentoXml sozinho(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr copia = sozinho ? xmlDocCopyNode(signedInfo, sozinho.get(), 1) : nullptr;
    if (!copia) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "SignedInfo");
    }
    xmlDocSetRootElement(sozinho.get(), copia);
    std::unique_ptr<xmlNsPtr, decltype(xmlFree)> emEscopo(xmlGetNsList(doc, signedInfo), xmlFree);
    for (xmlNsPtr* ns = emEscopo.get(); ns && *ns; ++ns) {
        if (!xmlSearchNs(sozinho.get(), copia, (*ns)->prefix)) {
            xmlNewNs(copia, (*ns)->href, (*ns)->prefix);
        }
    }
    xmlChar* bytes = nullptr;
    const int tamanho =
        xmlC14NDocDumpMemory(sozinho.get(), nullptr, XML_C14N_1_0, nullptr, 0, &bytes);
    std::unique_ptr<xmlChar, decltype(xmlFree)> canonico(bytes, xmlFree);
    if (tamanho < 0 || !canonico) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "C14N SignedInfo");
    }
    return std::string(reinterpret_cast<const char*>(canonico.get()), static_cast<size_t>(tamanho));
}

void AssinarFormaConhecida(xmlDocPtr doc, xmlNodePtr assinatura, const AssinaturaConhecida& forma,
                           const DadosCertificado& dados) {
    Referencia referencia{forma.referenciado, assinatura};
    GravarResumo(forma.digestValue, ResumoSha1(doc, NoDaReferencia, &referencia));
    const std::string signedInfo = SignedInfoCanonico(doc, forma.signedInfo);
    GravarValorAssinatura(
        assinatura, AssinarRsaSha1(dados, reinterpret_cast<const xmlSecByte*>(signedInfo.data()),
                                   signedInfo.size()));
}

// Any other form is signed as xmlsec reads it.
void AssinarComXmlsec(xmlNodePtr assinatura, const DadosCertificado& dados) {
    std::unique_ptr<xmlSecDSigCtx, LiberarDsigCtx> ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "xmlSecDSigCtxCreate");
    }
    ctx->signKey = ChaveXmlsec(ChaveParaXmlsec(dados)).release();
    ctx->flags |= XMLSEC_DSIG_FLAGS_STORE_SIGNATURE;
    if (xmlSecDSigCtxSign(ctx.get(), assinatura) < 0) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, UltimoErroXml());
    }
    xmlSecBufferPtr assinado = xmlSecDSigCtxGetPreSignBuffer(ctx.get());
    if (!assinado) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "SignedInfo");
    }
    GravarValorAssinatura(assinatura, AssinarRsaSha1(dados, xmlSecBufferGetData(assinado),
                                                     xmlSecBufferGetSize(assinado)));
}

std::string Serializar(xmlDocPtr doc) {
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    // The default scheme grows the buffer to the exact size of each write: quadratic in the
    // document's size.
    xmlBufferSetAllocationScheme(buffer.get(), XML_BUFFER_ALLOC_DOUBLEIT);
    xmlSaveCtxtPtr salvar = xmlSaveToBuffer(buffer.get(), nullptr, XML_SAVE_NO_DECL);
    xmlSaveDoc(salvar, doc);
    xmlSaveClose(salvar);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace

std::string AssinarXml(const std::string& texto, const CertificadoDigital& certificado,
                       XmlAnalisado* assinado) {
    IniciarBibliotecasXml();
    DocumentoXml doc = LerDocumentoXml(texto);
    if (!doc) {
        throw FalhaAssinaturaXml(Motivo::XmlInvalido, UltimoErroXml());
    }
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    xmlNodePtr assinatura =
        raiz ? xmlSecFindNode(raiz, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
    if (!assinatura) {
        throw FalhaAssinaturaXml(Motivo::SemAssinatura, "Signature");
    }
    std::vector<xmlAttrPtr> ids;
    RegistrarIds(doc.get(), raiz, ids);
    PrepararTemplate(assinatura, certificado);
    const DadosCertificado& dados = certificado.Dados();
    if (const auto forma = FormaConhecida(doc.get(), assinatura)) {
        AssinarFormaConhecida(doc.get(), assinatura, *forma, dados);
    } else {
        AssinarComXmlsec(assinatura, dados);
    }
    std::string serializado = Serializar(doc.get());
    if (assinado) {
        // The tree handed on is as a parse of the text would give it: no attribute known as an
        // ID, which the schema decides.
        for (xmlAttrPtr id : ids) {
            xmlRemoveID(doc.get(), id);
        }
        assinado->Interno().documento = std::move(doc);
    }
    return serializado;
}

}  // namespace travio
