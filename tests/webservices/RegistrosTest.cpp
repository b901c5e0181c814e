#include <gtest/gtest.h>

#include "document/DataHora.h"
#include "support/Xmllint.h"
#include "webservices/Envelope.h"
#include "webservices/RegistrosPedido.h"
#include "webservices/RegistrosRetorno.h"

namespace travio {
namespace {

const std::string kNs = "xmlns=\"http://www.portalfiscal.inf.br/mdfe\"";
const std::string kChave = "43240312345678000195580010000015231482135762";

TEST(RegistrosPedido, RequestsAreTheExactTextsAndPassTheirSchemas) {
    TConsStatServ status;
    EXPECT_TRUE(status.MontarXML());
    EXPECT_EQ(status.Gerador.ArquivoFormatoXML,
              "<consStatServMDFe " + kNs +
                  " versao=\"3.00\"><tpAmb>2</tpAmb><xServ>STATUS</xServ></consStatServMDFe>");
    auto r = teste::ValidarComXmllint(teste::EsquemaMDFe("consStatServMDFe_v3.00.xsd"),
                                      status.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(r.status, 0) << r.saida;

    TConsSitCTe consulta;
    consulta.tpAmb = TTipoAmbiente::taProducao;
    consulta.chMDFe = kChave;
    EXPECT_TRUE(consulta.MontarXML());
    EXPECT_EQ(consulta.Gerador.ArquivoFormatoXML,
              "<consSitMDFe " + kNs + " versao=\"3.00\"><tpAmb>1</tpAmb><xServ>CONSULTAR</xServ>" +
                  "<chMDFe>" + kChave + "</chMDFe></consSitMDFe>");
    r = teste::ValidarComXmllint(teste::EsquemaMDFe("consSitMDFe_v3.00.xsd"),
                                 consulta.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(r.status, 0) << r.saida;

    // A key whose issuer has an alphanumeric CNPJ is sent as it is.
    consulta.chMDFe = "43240312ABC34501DE35580010000012341000000422";
    EXPECT_TRUE(consulta.MontarXML());
    EXPECT_NE(consulta.Gerador.ArquivoFormatoXML.find("<chMDFe>" + consulta.chMDFe + "</chMDFe>"),
              std::string::npos);
    r = teste::ValidarComXmllint(teste::EsquemaMDFe("consSitMDFe_v3.00.xsd"),
                                 consulta.Gerador.ArquivoFormatoXML);
    EXPECT_EQ(r.status, 0) << r.saida;

    consulta.chMDFe = "123";
    EXPECT_FALSE(consulta.MontarXML());
}

TEST(Envelope, ThreeFormsAsTheServicesExpectThem) {
    const std::string inicio =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";
    const std::string ns = "http://www.portalfiscal.inf.br/mdfe/wsdl/MDFeStatusServico";
    EXPECT_EQ(MontarEnvelope(FormaEnvelope::A, "MDFeStatusServico", 43, "<x/>"),
              inicio + "<soap12:Header><mdfeCabecMsg xmlns=\"" + ns +
                  "\"><cUF>43</cUF><versaoDados>3.00</versaoDados></mdfeCabecMsg>"
                  "</soap12:Header><soap12:Body><mdfeDadosMsg xmlns=\"" +
                  ns + "\"><x/></mdfeDadosMsg></soap12:Body></soap12:Envelope>");

    const std::string nsEv = "http://www.portalfiscal.inf.br/mdfe/wsdl/MDFeRecepcaoEvento";
    EXPECT_EQ(MontarEnvelope(FormaEnvelope::B, "MDFeRecepcaoEvento", 35,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><eventoMDFe/>"),
              inicio + "  <soap12:Header>    <mdfeCabecMsg xmlns=\"" + nsEv +
                  "\">      <cUF>35</cUF>      <versaoDados>3.00</versaoDados>"
                  "    </mdfeCabecMsg>  </soap12:Header>  <soap12:Body>  <mdfeDadosMsg "
                  "xmlns=\"" +
                  nsEv + "\"><eventoMDFe/></mdfeDadosMsg >  </soap12:Body></soap12:Envelope>");

    const std::string nsRec = "http://www.portalfiscal.inf.br/mdfe/wsdl/MDFeRecepcaoSinc";
    EXPECT_EQ(MontarEnvelope(FormaEnvelope::C, "MDFeRecepcaoSinc", 43, "H4sI"),
              inicio + "<soap12:Body><mdfeDadosMsg xmlns=\"" + nsRec +
                  "\">H4sI</mdfeDadosMsg></soap12:Body></soap12:Envelope>");
}

TEST(Envelope, LineBreaksBecomeCrLfWithOneAtTheEnd) {
    const std::pair<std::string, std::string> casos[] = {
        {"a", "a\r\n"},         {"a\nb", "a\r\nb\r\n"},       {"a\r\nb\n", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb\r\n"}, {"a\n\nb", "a\r\n\r\nb\r\n"},
    };
    for (const auto& [entrada, esperado] : casos) {
        EXPECT_EQ(ComQuebrasCRLF(entrada), esperado) << entrada;
    }
}

TEST(RegistrosRetorno, StatusAnswer) {
    TRetConsStatServ r;
    ASSERT_TRUE(LerRegistro(
        r, "<mdfeStatusServicoMDFResult><retConsStatServMDFe " + kNs +
               " versao=\"3.00\"><tpAmb>2</tpAmb><verAplic>RS20240301</verAplic><cStat>1 07"
               "</cStat><xMotivo>Servico em Operacao</xMotivo><cUF>43</cUF>"
               "<dhRecbto>2026-12-13T09:10:11-03:00</dhRecbto><tMed>1</tMed>"
               "</retConsStatServMDFe></mdfeStatusServicoMDFResult>"));
    EXPECT_EQ(r.tpAmb, TTipoAmbiente::taHomologacao);
    EXPECT_EQ(r.verAplic, "RS20240301");
    EXPECT_EQ(r.cStat, 107);
    EXPECT_EQ(r.xMotivo, "Servico em Operacao");
    EXPECT_EQ(r.cUF, 43);
    EXPECT_EQ(DataHoraXML(r.dhRecbto), "2026-12-13T09:10:11");
    EXPECT_EQ(r.tMed, 1);
    EXPECT_EQ(r.xObs, "");

    TRetConsStatServ vazio;
    EXPECT_FALSE(LerRegistro(vazio, "<outra><cStat>107</cStat></outra>"));
    EXPECT_EQ(vazio.cStat, 0);
    EXPECT_FALSE(LerRegistro(vazio, "<retConsStatServMDFe><cStat>1"));
    EXPECT_FALSE(LerRegistro(vazio, ""));
}

std::string ProcEvento(const std::string& tipo, const std::string& detalhe,
                       const std::string& protocolo) {
    return "<procEventoMDFe versao=\"3.00\"><eventoMDFe versao=\"3.00\"><infEvento Id=\"ID" + tipo +
           kChave + "01\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb><chMDFe>" + kChave +
           "</chMDFe><tpEvento>" + tipo +
           "</tpEvento><nSeqEvento>1</nSeqEvento>"
           "<detEvento versaoEvento=\"3.00\">" +
           detalhe +
           "</detEvento></infEvento></eventoMDFe><retEventoMDFe versao=\"3.00\"><infEvento>"
           "<tpAmb>2</tpAmb><verAplic>RS1</verAplic><cOrgao>43</cOrgao><cStat>135</cStat>"
           "<xMotivo>Evento registrado e vinculado a MDF-e</xMotivo><chMDFe>" +
           kChave + "</chMDFe><tpEvento>" + tipo + "</tpEvento><nProt>" + protocolo +
           "</nProt></infEvento></retEventoMDFe></procEventoMDFe>";
}

TEST(RegistrosRetorno, ConsultationAnswers) {
    const std::string protMDFe =
        "<protMDFe versao=\"3.00\"><infProt><tpAmb>2</tpAmb><verAplic>RS0</verAplic><chMDFe>" +
        kChave +
        "</chMDFe><dhRecbto>2026-12-01T08:00:00-03:00</dhRecbto>"
        "<nProt>943000000000001</nProt><digVal>q1w2=</digVal><cStat>100</cStat>"
        "<xMotivo>Autorizado o uso do MDF-e</xMotivo></infProt></protMDFe>";
    auto resposta = [&](const std::string& cStat, const std::string& motivo,
                        const std::string& resto) {
        return "<retConsSitMDFe " + kNs +
               " versao=\"3.00\"><tpAmb>2</tpAmb><verAplic>RS</verAplic>"
               "<cStat>" +
               cStat + "</cStat><xMotivo>" + motivo + "</xMotivo><cUF>43</cUF>" + resto +
               "</retConsSitMDFe>";
    };
    struct Caso {
        std::string nome;
        std::string texto;
        bool lido;
        int cStat;
        std::string protMDFe, retCancEncMDFe, tpEvento;
    };
    const std::string cancelamento =
        ProcEvento("110111", "<evCancMDFe><descEvento>Cancelamento</descEvento></evCancMDFe>",
                   "943000000000002");
    const std::string encerramento =
        ProcEvento("110112", "<evEncMDFe><descEvento>Encerramento</descEvento></evEncMDFe>",
                   "943000000000003");
    const std::string fisco = ProcEvento("310112", "<evEncFiscoMDFe/>", "943000000000009");
    const Caso casos[] = {
        {"autorizado", resposta("100", "Autorizado o uso do MDF-e", protMDFe), true, 100,
         "943000000000001", "", ""},
        {"cancelado", resposta("101", "Cancelamento homologado", protMDFe + cancelamento), true,
         101, "943000000000001", "943000000000002", "110111"},
        {"encerrado", resposta("132", "Encerrado", protMDFe + encerramento), true, 132,
         "943000000000001", "943000000000003", "110112"},
        // The first event decides, whatever its type; later ones are not read.
        {"varios eventos", resposta("132", "Encerrado", protMDFe + fisco + encerramento), true, 132,
         "943000000000001", "943000000000009", "310112"},
        {"desconhecido", resposta("217", "Rejeicao: MDF-e nao consta na base", ""), false, 217, "",
         "", ""},
    };
    for (const auto& caso : casos) {
        TRetConsSitCTe r;
        EXPECT_EQ(LerRegistro(r, caso.texto), caso.lido) << caso.nome;
        EXPECT_EQ(r.cStat, caso.cStat) << caso.nome;
        EXPECT_EQ(r.cUF, 43) << caso.nome;
        EXPECT_EQ(r.protMDFe, caso.protMDFe) << caso.nome;
        EXPECT_EQ(r.digVal, caso.protMDFe.empty() ? "" : "q1w2=") << caso.nome;
        EXPECT_EQ(r.retCancEncMDFe, caso.retCancEncMDFe) << caso.nome;
        EXPECT_EQ(r.tpEvento, caso.tpEvento) << caso.nome;
    }
}

TEST(RegistrosRetorno, ReceptionAnswerTakesTheFirstStatusAndKeepsTheZone) {
    TretEnvCTe r;
    ASSERT_TRUE(LerRegistro(
        r, "<mdfeRecepcaoResult><retMDFe " + kNs +
               " versao=\"3.00\"><tpAmb>2</tpAmb><cUF>43</cUF><verAplic>RS</verAplic>"
               "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><protMDFe versao=\"3.00\">"
               "<infProt><chMDFe>" +
               kChave +
               "</chMDFe><dhRecbto>2026-12-13T10:00:01-03:00"
               "</dhRecbto><nProt>943000000000123</nProt><digVal>abc=</digVal><cStat>100"
               "</cStat><xMotivo>Autorizado</xMotivo></infProt></protMDFe></retMDFe>"
               "</mdfeRecepcaoResult>"));
    EXPECT_EQ(r.cStat, 104);
    EXPECT_EQ(r.xMotivo, "Lote processado");
    EXPECT_EQ(r.Protocolo, "943000000000123");
    EXPECT_EQ(r.chCTe, kChave);
    EXPECT_EQ(r.DataHora, "2026-12-13T10:00:01-03:00");
    EXPECT_EQ(DataHoraXML(r.infRec.dhRecbto), "2026-12-13T10:00:01");
    EXPECT_EQ(r.digVal, "abc=");
}

TEST(RegistrosRetorno, EventAnswers) {
    auto resposta = [](const std::string& infEvento) {
        return "<mdfeRecepcaoEventoResult><retEventoMDFe " + kNs + " versao=\"3.00\">" + infEvento +
               "</retEventoMDFe></mdfeRecepcaoEventoResult>";
    };
    TEventoRetorno registrado;
    ASSERT_TRUE(LerRegistro(
        registrado,
        resposta("<infEvento Id=\"ID943000000000777\"><tpAmb>2</tpAmb><verAplic>RS</verAplic>"
                 "<cOrgao>43</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo>"
                 "<chMDFe>" +
                 kChave +
                 "</chMDFe><tpEvento>110111</tpEvento><xEvento>Cancelamento"
                 "</xEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2026-12-13T11:00:00-03:00"
                 "</dhRegEvento><nProt>943000000000777</nProt></infEvento>")));
    EXPECT_EQ(registrado.cStat, 135);
    EXPECT_EQ(registrado.tpEvento, "110111");
    EXPECT_EQ(registrado.nProt, 943000000000777);
    EXPECT_EQ(registrado.chMDFe, kChave);
    EXPECT_EQ(DataHoraXML(registrado.dhRegEvento), "2026-12-13T00:00:00");

    TEventoRetorno recusado;
    ASSERT_TRUE(LerRegistro(
        recusado, resposta("<infEvento><tpAmb>2</tpAmb><cOrgao>43</cOrgao><cStat>631</cStat>"
                           "<xMotivo>Duplicidade de evento</xMotivo><chMDFe>" +
                           kChave + "</chMDFe><nProt>1</nProt></infEvento>")));
    EXPECT_EQ(recusado.cStat, 631);
    EXPECT_EQ(recusado.nProt, 0);
    EXPECT_EQ(recusado.chMDFe, "");

    TEventoRetorno semInfEvento;
    ASSERT_TRUE(LerRegistro(semInfEvento, resposta("<cStat>999</cStat>")));
    EXPECT_EQ(semInfEvento.cStat, 0);
    EXPECT_EQ(semInfEvento.RetEvento.size(), 1u);
}

}  // namespace
}  // namespace travio
