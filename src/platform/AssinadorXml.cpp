#include "platform/AssinadorXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <memory>

#include "platform/BibliotecasXml.h"
#include "platform/CertificadoDigitalInterno.h"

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
void RegistrarIds(xmlDocPtr doc, xmlNodePtr no) {
    for (; no; no = no->next) {
        if (no->type != XML_ELEMENT_NODE) {
            continue;
        }
        for (xmlAttrPtr atributo = no->properties; atributo; atributo = atributo->next) {
            if (xmlStrEqual(atributo->name, BAD_CAST "Id")) {
                std::unique_ptr<xmlChar, decltype(xmlFree)> valor(
                    xmlNodeListGetString(doc, atributo->children, 1), xmlFree);
                if (valor && !xmlGetID(doc, valor.get())) {
                    xmlAddID(nullptr, doc, valor.get(), atributo);
                }
            }
        }
        RegistrarIds(doc, no->children);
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

// The private key alone: with no certificate in the key, xmlsec leaves X509Data as the template
// has it.
std::unique_ptr<xmlSecKey, LiberarChaveXmlSec> ChaveDoCertificado(
    const CertificadoDigital& certificado) {
    std::unique_ptr<xmlSecKey, LiberarChaveXmlSec> chave(xmlSecKeyCreate());
    if (!chave) {
        throw FalhaAssinaturaXml(Motivo::ChaveInvalida, "xmlSecKeyCreate");
    }
    EVP_PKEY* chavePrivada = certificado.Dados().chave.get();
    EVP_PKEY_up_ref(chavePrivada);
    xmlSecKeyDataPtr dados = xmlSecOpenSSLEvpKeyAdopt(chavePrivada);
    if (!dados) {
        EVP_PKEY_free(chavePrivada);
        throw FalhaAssinaturaXml(Motivo::ChaveInvalida, "xmlSecOpenSSLEvpKeyAdopt");
    }
    if (xmlSecKeySetValue(chave.get(), dados) < 0) {
        xmlSecKeyDataDestroy(dados);
        throw FalhaAssinaturaXml(Motivo::ChaveInvalida, "xmlSecKeySetValue");
    }
    return chave;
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

std::string AssinarXml(const std::string& texto, const CertificadoDigital& certificado) {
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
    RegistrarIds(doc.get(), raiz);
    PrepararTemplate(assinatura, certificado);

    std::unique_ptr<xmlSecDSigCtx, LiberarDsigCtx> ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, "xmlSecDSigCtxCreate");
    }
    ctx->signKey = ChaveDoCertificado(certificado).release();
    if (xmlSecDSigCtxSign(ctx.get(), assinatura) < 0) {
        throw FalhaAssinaturaXml(Motivo::AssinaturaFalhou, UltimoErroXml());
    }
    return Serializar(doc.get());
}

}  // namespace travio
