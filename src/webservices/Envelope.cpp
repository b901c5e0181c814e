#include "webservices/Envelope.h"

#include "document/Constantes.h"
#include "platform/Texto.h"

namespace travio {
namespace {

constexpr std::string_view kInicioEnvelope =
    "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";
constexpr std::string_view kDeclaracao = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr std::string_view kDeclaracaoDoEvento = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string Cabecalho(std::string_view ns, int cUF, bool identado) {
    auto recuo = [identado](int n) { return identado ? std::string(n, ' ') : std::string(); };
    std::string texto = recuo(2) + "<soap12:Header>";
    texto += recuo(4) + "<mdfeCabecMsg xmlns=\"" + std::string(ns) + "\">";
    texto += recuo(6) + "<cUF>" + std::to_string(cUF) + "</cUF>";
    texto += recuo(6) + "<versaoDados>" + std::string(kVersaoMDFe) + "</versaoDados>";
    texto += recuo(4) + "</mdfeCabecMsg>";
    texto += recuo(2) + "</soap12:Header>";
    return texto;
}

}  // namespace

std::string NamespaceDoServico(std::string_view servico) {
    return std::string(kNamespaceMDFe) + "/wsdl/" + std::string(servico);
}

std::string MontarEnvelope(FormaEnvelope forma, std::string_view servico, int cUF,
                           std::string_view corpo) {
    const std::string ns = NamespaceDoServico(servico);
    const bool identado = forma == FormaEnvelope::B;
    const std::string recuo = identado ? "  " : "";
    std::string texto(kDeclaracao);
    texto += kInicioEnvelope;
    if (forma != FormaEnvelope::C) {
        texto += Cabecalho(ns, cUF, identado);
    }
    texto += recuo + "<soap12:Body>";
    texto += recuo + "<mdfeDadosMsg xmlns=\"" + ns + "\">";
    texto += identado ? Substituir(std::string(corpo), std::string(kDeclaracaoDoEvento), "")
                      : std::string(corpo);
    texto += identado ? "</mdfeDadosMsg >" : "</mdfeDadosMsg>";
    texto += recuo + "</soap12:Body>";
    texto += "</soap12:Envelope>";
    return texto;
}

std::string ComQuebrasCRLF(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size() + 2);
    bool terminaEmQuebra = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        char c = texto[i];
        if (c == '\r' || c == '\n') {
            saida += "\r\n";
            if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
                ++i;
            }
            terminaEmQuebra = true;
        } else {
            saida += c;
            terminaEmQuebra = false;
        }
    }
    // As a list of lines: the last line gets its line end, an existing one is not doubled.
    if (!terminaEmQuebra) {
        saida += "\r\n";
    }
    return saida;
}

}  // namespace travio
