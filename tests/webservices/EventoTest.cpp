#include <gtest/gtest.h>

#include "config/Configuracoes.h"
#include "webservices/DocumentoEvento.h"
#include "webservices/Evento.h"
#include "webservices/WebServices.h"

namespace travio {
namespace {

const std::string kChave = "43240312345678000195580010000015231482135762";

U_Evento::TEvento Cancelamento(const std::string& cnpj, int sequencia) {
    U_Evento::TEvento evento(nullptr, "-03:00");
    evento.InfEvento.DefinirTpEvento(kTipoCancelamento);
    evento.InfEvento.cOrgao = 43;
    evento.InfEvento.tpAmb = 2;
    evento.InfEvento.DefinirCNPJ(cnpj);
    evento.InfEvento.chMDFe = kChave;
    evento.InfEvento.dhEvento = EncodeDateTime(2026, 12, 13, 9, 8, 7);
    evento.InfEvento.nSeqEvento = sequencia;
    evento.InfEvento.Cancelamento().nProt = 943260000000012;
    evento.InfEvento.Cancelamento().xJust = "Carga desistida & <refeita>";
    return evento;
}

TEST(DocumentoEvento, CancellationText) {
    EXPECT_EQ(Cancelamento("12.345.678/0001-95", 1).TextoDoEvento(),
              "<eventoMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\">"
              "<infEvento Id=\"ID110111" +
                  kChave +
                  "01\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb><CNPJ>12345678000195</CNPJ>"
                  "<chMDFe>" +
                  kChave +
                  "</chMDFe><dhEvento>2026-12-13T09:08:07-03:00</dhEvento>"
                  "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
                  "<detEvento versaoEvento=\"3.00\"><evCancMDFe>"
                  "<descEvento>Cancelamento</descEvento><nProt>943260000000012</nProt>"
                  "<xJust>Carga desistida &amp; &lt;refeita&gt;</xJust></evCancMDFe></detEvento>"
                  "</infEvento></eventoMDFe>");
}

TEST(DocumentoEvento, SequenceAuthorAndFileName) {
    struct Caso {
        std::string cnpj;
        int sequencia;
        std::string id;
        std::string autor;
        std::string nome;
    };
    const Caso casos[] = {
        {"12345678000195", 12, "12\"", "<CNPJ>12345678000195</CNPJ>", kChave + "-12-Can.xml"},
        {"123.456.789-09", 5, "05\"", "<CPF>12345678909</CPF>", kChave + "-5-Can.xml"},
        {"1234567800019", 1, "01\"", "<CPF>1234567800019</CPF>", kChave + "-1-Can.xml"},
        {"123456780001955", 1, "01\"", "<CPF>123456780001955</CPF>", kChave + "-1-Can.xml"},
        {"12.ABC.345/01DE-35", 2, "02\"", "<CNPJ>12ABC34501DE35</CNPJ>", kChave + "-2-Can.xml"},
    };
    for (const auto& caso : casos) {
        const auto evento = Cancelamento(caso.cnpj, caso.sequencia);
        const std::string texto = evento.TextoDoEvento();
        EXPECT_NE(texto.find(kChave + caso.id), std::string::npos) << texto;
        EXPECT_NE(texto.find("<nSeqEvento>" + std::to_string(caso.sequencia) + "</nSeqEvento>"),
                  std::string::npos);
        EXPECT_NE(texto.find(caso.autor), std::string::npos) << texto;
        EXPECT_EQ(evento.NomeArquivo(), caso.nome);
    }
}

TEST(DocumentoEvento, ClosingTextAndNames) {
    U_Evento::TEvento evento(nullptr, "-03:00");
    evento.InfEvento.DefinirTpEvento(kTipoEncerramento);
    evento.InfEvento.chMDFe = kChave;
    auto& detalhe = evento.InfEvento.Encerramento();
    detalhe.nProt = 943260000000012;
    detalhe.dtEnc = EncodeDate(2026, 12, 13);
    detalhe.cUF = 43;
    detalhe.cMun = 4314902;
    EXPECT_NE(evento.TextoDoEvento().find(
                  "<evEncMDFe><descEvento>Encerramento</descEvento><nProt>943260000000012</nProt>"
                  "<dtEnc>2026-12-13</dtEnc><cUF>43</cUF><cMun>4314902</cMun></evEncMDFe>"),
              std::string::npos)
        << evento.TextoDoEvento();
    EXPECT_EQ(evento.NomeArquivo(), kChave + "-1-Enc.xml");

    // Only the digits of a key name a file.
    evento.InfEvento.chMDFe = "../../../../tmp/" + kChave.substr(15);
    EXPECT_EQ(evento.NomeArquivo(), "");
    // A type without a detail makes no text.
    evento.InfEvento.DefinirTpEvento(110110);
    EXPECT_EQ(evento.TextoDoEvento(), "");
    EXPECT_EQ(evento.NomeArquivo(), "");
}

TEST(Evento, RecordKeepsTheSignedEventAndOnlyTheAnswersInfEvento) {
    TConfiguracoes configuracoes("12345678000195");
    TWebServices servicos(configuracoes, [] { return nullptr; });
    TEventoCancelamento chamada(servicos);
    const std::string assinado =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><eventoMDFe xmlns=\"http://www.portalfiscal.inf."
        "br/mdfe\" versao=\"3.00\"><infEvento Id=\"X\"><cOrgao>43</cOrgao></infEvento>"
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignatureValue>AB=="
        "</SignatureValue></Signature></eventoMDFe>";
    const std::string retorno =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retEventoMDFe xmlns=\"http://www.portalfiscal"
        ".inf.br/mdfe\" versao=\"3.00\"><infEvento Id=\"ID943\"><cStat>135</cStat>"
        "<xMotivo>A &amp; B</xMotivo></infEvento><extra>x</extra></retEventoMDFe>";
    EXPECT_EQ(chamada.MontarProcEvento(assinado, retorno),
              "<procEventoMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\">"
              "<eventoMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\">"
              "<infEvento Id=\"X\"><cOrgao>43</cOrgao></infEvento>"
              "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignatureValue>AB=="
              "</SignatureValue></Signature></eventoMDFe><retEventoMDFe versao=\"3.00\">"
              "<infEvento Id=\"ID943\"><cStat>135</cStat><xMotivo>A &amp; B</xMotivo>"
              "</infEvento></retEventoMDFe></procEventoMDFe>");
}

}  // namespace
}  // namespace travio
