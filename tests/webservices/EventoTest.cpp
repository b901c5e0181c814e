#include <gtest/gtest.h>

#include "config/Configuracoes.h"
#include "document/GeradorPagamento.h"
#include "platform/Erro.h"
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

TEST(DocumentoEvento, ClosingByAnotherCarrierSaysSoAfterTheMunicipality) {
    for (const bool terceiro : {false, true}) {
        U_Evento::TEvento evento(nullptr, "-03:00");
        evento.InfEvento.DefinirTpEvento(kTipoEncerramento);
        evento.InfEvento.chMDFe = kChave;
        evento.InfEvento.Encerramento().cMun = 4314902;
        evento.InfEvento.Encerramento().indEncPorTerceiro = terceiro;
        const std::string texto = evento.TextoDoEvento();
        EXPECT_EQ(texto.find("<cMun>4314902</cMun><indEncPorTerceiro>1</indEncPorTerceiro>"
                             "</evEncMDFe>") != std::string::npos,
                  terceiro)
            << texto;
        EXPECT_EQ(texto.find("indEncPorTerceiro") != std::string::npos, terceiro);
    }
}

TEST(DocumentoEvento, InclusionsTextAndNames) {
    U_Evento::TEvento condutor(nullptr, "-03:00");
    condutor.InfEvento.DefinirTpEvento(kTipoInclusaoCondutor);
    condutor.InfEvento.chMDFe = kChave;
    condutor.InfEvento.nSeqEvento = 3;
    condutor.InfEvento.InclusaoCondutor().xNome = "Jo\xC3\xA3o & Filhos";
    condutor.InfEvento.InclusaoCondutor().CPF = "11144477735";
    const std::string textoCondutor = condutor.TextoDoEvento();
    EXPECT_NE(textoCondutor.find("<infEvento Id=\"ID110114" + kChave + "03\">"), std::string::npos)
        << textoCondutor;
    EXPECT_NE(textoCondutor.find("<detEvento versaoEvento=\"3.00\"><evIncCondutorMDFe>"
                                 "<descEvento>Inclusao Condutor</descEvento><condutor>"
                                 "<xNome>Joao &amp; Filhos</xNome><CPF>11144477735</CPF>"
                                 "</condutor></evIncCondutorMDFe></detEvento>"),
              std::string::npos)
        << textoCondutor;
    EXPECT_EQ(condutor.NomeArquivo(), kChave + "-3-IncCondutor.xml");

    U_Evento::TEvento dfe(nullptr, "-03:00");
    dfe.InfEvento.DefinirTpEvento(kTipoInclusaoDFe);
    dfe.InfEvento.chMDFe = kChave;
    auto& detalhe = dfe.InfEvento.InclusaoDFe();
    detalhe.nProt = 943260000000012;
    detalhe.cMunCarrega = 4305108;
    detalhe.xMunCarrega = "Caxias do Sul";
    detalhe.infDoc = {{3550308, "Sao Paulo", "43240387654321000198550010000881231102938470"},
                      {3550308, "Sao Paulo", "43240387654321000198550010000881241564738290"}};
    EXPECT_NE(dfe.TextoDoEvento().find(
                  "<evIncDFeMDFe><descEvento>Inclusao DF-e</descEvento>"
                  "<nProt>943260000000012</nProt><cMunCarrega>4305108</cMunCarrega>"
                  "<xMunCarrega>Caxias do Sul</xMunCarrega><infDoc><cMunDescarga>3550308"
                  "</cMunDescarga><xMunDescarga>Sao Paulo</xMunDescarga><chNFe>"
                  "43240387654321000198550010000881231102938470</chNFe></infDoc><infDoc>"
                  "<cMunDescarga>3550308</cMunDescarga><xMunDescarga>Sao Paulo</xMunDescarga>"
                  "<chNFe>43240387654321000198550010000881241564738290</chNFe></infDoc>"
                  "</evIncDFeMDFe>"),
              std::string::npos)
        << dfe.TextoDoEvento();
    EXPECT_EQ(dfe.NomeArquivo(), kChave + "-1-IncDFe.xml");
    EXPECT_THROW(dfe.InfEvento.InclusaoCondutor(), Erro);
}

TEST(DocumentoEvento, PaymentsTextAndNames) {
    TinfPagItem pagamento;
    pagamento.CNPJCPF = "11222333000181";
    pagamento.Comp.Add() = {"04", Currency::DeInteiro(1500), ""};
    pagamento.vContrato = Currency::DeInteiro(1500);
    pagamento.indAltoDesemp = 1;
    pagamento.infBanc.PIX = "pix@rotasul.com.br";
    const std::string grupo =
        "<infPag><CNPJ>11222333000181</CNPJ><Comp><tpComp>04</tpComp><vComp>1500.00</vComp>"
        "</Comp><vContrato>1500.00</vContrato><indPag>0</indPag><infBanc>"
        "<PIX>pix@rotasul.com.br</PIX></infBanc></infPag>";
    struct Caso {
        int tipo;
        std::string detalhe;  // up to the payment group
        std::string nome;
    };
    const Caso casos[] = {
        {kTipoPagamentoOperacao,
         "<evPagtoOperMDFe><descEvento>Pagamento Operacao MDF-e</descEvento>"
         "<nProt>943260000000012</nProt><infViagens><qtdViagens>00012</qtdViagens>"
         "<nroViagem>00003</nroViagem></infViagens>" +
             grupo + "</evPagtoOperMDFe>",
         "Pagto"},
        {kTipoAlteracaoPagamento,
         "<evAlteracaoPagtoServMDFe><descEvento>Alteracao Pagamento Servico MDFe</descEvento>"
         "<nProt>943260000000012</nProt>" +
             grupo + "</evAlteracaoPagtoServMDFe>",
         "AltPagto"},
    };
    for (const Caso& caso : casos) {
        U_Evento::TEvento evento(nullptr, "-03:00");
        evento.InfEvento.DefinirTpEvento(caso.tipo);
        evento.InfEvento.chMDFe = kChave;
        if (caso.tipo == kTipoPagamentoOperacao) {
            auto& det = evento.InfEvento.PagamentoOperacao();
            det.nProt = 943260000000012;
            det.infViagens = {12, 3};
            det.infPag.Add() = pagamento;
        } else {
            auto& det = evento.InfEvento.AlteracaoPagamento();
            det.nProt = 943260000000012;
            det.infPag.Add() = pagamento;
        }
        const std::string texto = evento.TextoDoEvento();
        EXPECT_NE(texto.find("<detEvento versaoEvento=\"3.00\">" + caso.detalhe + "</detEvento>"),
                  std::string::npos)
            << texto;
        EXPECT_EQ(evento.NomeArquivo(), kChave + "-1-" + caso.nome + ".xml");
    }
    // The manifest's own group keeps the indicator the events leave out.
    TGerador gerador;
    EscreverInfPag(gerador, pagamento, FormaPagamento::Manifesto);
    EXPECT_NE(gerador.ArquivoFormatoXML.find(
                  "<vContrato>1500.00</vContrato><indAltoDesemp>1</indAltoDesemp><indPag>"),
              std::string::npos)
        << gerador.ArquivoFormatoXML;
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
