#include "support/EventoArmazenado.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/PastaTemporaria.h"
#include "support/Xmllint.h"

namespace travio::teste {
namespace {

const std::string kNamespace = "http://www.portalfiscal.inf.br/mdfe";

}  // namespace

ResultadoProcesso ValidarArquivoComXmllint(const std::string& esquema, const std::string& arquivo) {
    return Executar({"xmllint", "--noout", "--schema", EsquemaMDFe(esquema), arquivo});
}

ResultadoProcesso VerificarEventoComXmlsec(const std::string& arquivo) {
    return Executar({"xmlsec1", "--verify", "--trusted-pem", PastaCertificadosTeste() + "/ca.pem",
                     "--id-attr:Id", kNamespace + ":infEvento", arquivo});
}

std::string ExtrairElemento(const std::string& texto, const std::string& elemento,
                            const std::string& destino) {
    const auto inicio = texto.find("<" + elemento);
    const auto fim = texto.find("</" + elemento + ">");
    EXPECT_NE(inicio, std::string::npos) << texto;
    std::string parte = texto.substr(inicio, fim + elemento.size() + 3 - inicio);
    if (parte.find("xmlns=") == std::string::npos || parte.find("xmlns=") > parte.find('>')) {
        parte.insert(elemento.size() + 1, " xmlns=\"" + kNamespace + "\"");
    }
    GravarTudo(destino, parte);
    return destino;
}

std::string ConferirEventoArmazenado(const Instalacao& inst, const std::string& chave,
                                     int sequencia, const std::string& nome,
                                     const std::string& esquemaDetalhe, const std::string& elemento,
                                     const std::string& protocolo) {
    const std::string assinado =
        inst.Caminho("salvar/" + chave + "-" + std::to_string(sequencia) + "-" + nome + ".xml");
    if (!std::filesystem::exists(assinado)) {
        ADD_FAILURE() << "missing " << assinado;
        return {};
    }
    const auto evento = ValidarArquivoComXmllint("eventoMDFe_v3.00.xsd", assinado);
    EXPECT_EQ(evento.status, 0) << evento.saida;
    const std::string texto = LerTudo(assinado);
    const auto detalhe = ValidarArquivoComXmllint(
        esquemaDetalhe, ExtrairElemento(texto, elemento, inst.Caminho("detalhe.xml")));
    EXPECT_EQ(detalhe.status, 0) << detalhe.saida;
    const auto assinatura = VerificarEventoComXmlsec(assinado);
    EXPECT_EQ(assinatura.status, 0) << assinatura.saida;
    const std::string registro =
        inst.Caminho("xml/" + protocolo + "_v01.00-evento" + nome + ".xml");
    if (!std::filesystem::exists(registro)) {
        ADD_FAILURE() << "missing " << registro;
        return texto;
    }
    const auto proc = ValidarArquivoComXmllint("procEventoMDFe_v3.00.xsd", registro);
    EXPECT_EQ(proc.status, 0) << proc.saida << LerTudo(registro);
    const auto registroAssinado = VerificarEventoComXmlsec(registro);
    EXPECT_EQ(registroAssinado.status, 0) << registroAssinado.saida;
    return texto;
}

}  // namespace travio::teste
