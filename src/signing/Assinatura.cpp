#include "signing/Assinatura.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/AssinadorXml.h"
#include "platform/Erro.h"

namespace travio {
namespace {

enum class Assinador { Documento, Evento };

// In place: the text of a large manifest is copied as few times as it can be.
std::string SemQuebrasDeLinha(std::string texto) {
    texto.erase(
        std::remove_if(texto.begin(), texto.end(), [](char c) { return c == '\n' || c == '\r'; }),
        texto.end());
    return texto;
}

std::string ModeloAssinatura(const std::string& id) {
    return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
           "<Reference URI=\"#" +
           id +
           "\"><Transforms>"
           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
           "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
           "<KeyInfo></KeyInfo></Signature>";
}

bool Contem(const std::string& texto, const char* parte) {
    return texto.find(parte) != std::string::npos;
}

std::string TagDeFechamento(const std::string& xml, Assinador assinador) {
    if (assinador == Assinador::Documento) {
        if (Contem(xml, "<infMDFe")) {
            return "</MDFe>";
        }
        return Contem(xml, "<infCanc") ? "</cancMDFe>" : "</inutMDFe>";
    }
    if (Contem(xml, "<infNFe")) {
        return "</NFe>";
    }
    if (Contem(xml, "<infCanc")) {
        return "</cancNFe>";
    }
    if (Contem(xml, "<infInut")) {
        return "</inutNFe>";
    }
    return Contem(xml, "<eventoMDFe") ? "</eventoMDFe>" : "</envDPEC>";
}

std::string ExtrairId(const std::string& xml) {
    size_t inicio = xml.size() > 5 ? xml.find("Id=", 5) : std::string::npos;
    if (inicio == std::string::npos) {
        throw Erro("Não encontrei inicio do URI: Id=");
    }
    size_t abre = xml.find('"', inicio + 2);
    if (abre == std::string::npos) {
        throw Erro("Não encontrei inicio do URI: aspas inicial");
    }
    size_t fecha = xml.find('"', abre + 1);
    if (fecha == std::string::npos) {
        throw Erro("Não encontrei inicio do URI: aspas final");
    }
    return xml.substr(abre + 1, fecha - abre - 1);
}

std::string ComModelo(const std::string& xml, Assinador assinador) {
    std::string fechamento = TagDeFechamento(xml, assinador);
    std::string id = ExtrairId(xml);
    size_t fim = xml.find(fechamento);
    const std::string modelo = ModeloAssinatura(id);
    const size_t antes = fim == std::string::npos ? 0 : fim;
    // Built in place: a manifest of thousands of invoices is not copied through temporaries.
    std::string texto;
    texto.reserve(antes + modelo.size() + fechamento.size());
    texto.append(xml, 0, antes).append(modelo).append(fechamento);
    return texto;
}

std::string Assinar(const std::string& xml, const CertificadoDigital& certificado,
                    Assinador assinador, XmlAnalisado* arvore) {
    std::string texto = Contem(xml, "<Signature") ? xml : ComModelo(xml, assinador);
    // The result goes out on one line; what is signed must be that same line, or the digest
    // of any element with a line break inside would no longer match.
    texto = SemQuebrasDeLinha(std::move(texto));
    size_t fimDeclaracao = texto.find("?>");
    std::string declaracao =
        fimDeclaracao == std::string::npos ? std::string() : texto.substr(0, fimDeclaracao + 2);
    try {
        return NormalizarAssinado(AssinarXml(texto, certificado, arvore), declaracao);
    } catch (const FalhaAssinaturaXml& falha) {
        using Motivo = FalhaAssinaturaXml::Motivo;
        switch (falha.Qual()) {
            case Motivo::XmlInvalido:
                throw Erro("Não foi possível carregar o arquivo: " + texto);
            case Motivo::SemAssinatura:
                throw Erro("É preciso carregar o template antes de assinar.");
            case Motivo::ChaveInvalida:
                throw Erro("Erro ao criar a chave do CSP.");
            case Motivo::DispositivoFalhou:
                throw Erro("Assinatura Falhou. O token do certificado nao respondeu (removido?): " +
                           std::string(falha.what()));
            case Motivo::AssinaturaFalhou:
                break;
        }
        throw Erro("Assinatura Falhou.");
    }
}

}  // namespace

std::string NormalizarAssinado(const std::string& assinado, const std::string& declaracao) {
    std::string texto = SemQuebrasDeLinha(assinado);
    const std::string marca = "<SignatureValue>";
    if (size_t pos = texto.find(marca); pos != std::string::npos) {
        const auto inicio = texto.begin() + static_cast<std::ptrdiff_t>(pos + marca.size());
        texto.erase(std::remove(inicio, texto.end(), ' '), texto.end());
    }
    const std::string certificado = "<X509Certificate>";
    size_t primeiro = texto.find(certificado);
    size_t ultimo = texto.rfind(certificado);
    if (primeiro != ultimo) {
        texto.erase(primeiro, ultimo - primeiro);
    }
    if (!declaracao.empty()) {
        size_t fim = texto.find("?>");
        if (fim == std::string::npos) {
            texto = declaracao + texto;
        } else if (texto.substr(0, fim + 2) != declaracao) {
            texto = declaracao + texto.substr(fim + 2);
        }
    }
    return texto;
}

std::string AssinarDocumento(const std::string& xml, const CertificadoDigital& certificado,
                             XmlAnalisado* arvore) {
    return Assinar(xml, certificado, Assinador::Documento, arvore);
}

std::string AssinarEvento(const std::string& xml, const CertificadoDigital& certificado) {
    return Assinar(xml, certificado, Assinador::Evento, nullptr);
}

}  // namespace travio
