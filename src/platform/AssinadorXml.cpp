#include "platform/AssinadorXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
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
#include <vector>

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
    const DadosCertificado& dados = certificado.Dados();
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
    return Serializar(doc.get());
}

}  // namespace travio
