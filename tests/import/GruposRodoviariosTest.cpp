#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/CTeW.h"
#include "document/Constantes.h"
#include "import/GruposTXT.h"
#include "import/ImportadorTXT.h"
#include "import/PagamentoTXT.h"
#include "platform/Erro.h"
#include "support/ManifestoCompleto.h"
#include "support/Xmllint.h"

namespace travio {
namespace {

const std::string kFixture =
    std::string(TRAVIO_SOURCE_DIR) + "/tests/dados/manifesto-grupos-rodoviarios.txt";

TCTe Importado(const std::vector<std::string>& linhas) {
    TCTe documento;
    documento.TZD = "-03:00";
    for (const std::string& linha : linhas) {
        ImportarLinhaTXT(documento, linha);
    }
    return documento;
}

std::string Falha(const std::vector<std::string>& antes, const std::string& linha) {
    TCTe documento = Importado(antes);
    try {
        ImportarLinhaTXT(documento, linha);
    } catch (const Erro& erro) {
        return erro.what();
    }
    return "(no error)";
}

std::string Trecho(const std::string& xml, const std::string& abre, const std::string& fecha) {
    const std::size_t inicio = xml.find(abre);
    const std::size_t fim = xml.find(fecha, inicio);
    return inicio == std::string::npos || fim == std::string::npos
               ? std::string()
               : xml.substr(inicio, fim + fecha.size() - inicio);
}

struct Escrito {
    TCTe documento;
    std::string xml;
    std::vector<std::string> alertas;
};

Escrito ImportarEEscrever(const std::string& caminho) {
    Escrito escrito{ImportarTXT(caminho, TConfiguracoes("12345678000195")), {}, {}};
    TCTeW escritor(escrito.documento);
    escritor.GerarDocumento();
    escrito.xml = escritor.Gerador.ArquivoFormatoXML;
    escrito.alertas = escritor.Gerador.ListaDeAlertas;
    return escrito;
}

TEST(GruposRodoviarios, FixtureWithEveryRoadRecordValidatesAgainstTheOfficialSchemas) {
    const Escrito escrito = ImportarEEscrever(kFixture);
    EXPECT_TRUE(escrito.alertas.empty()) << escrito.alertas.front();

    std::string assinado = escrito.xml;
    assinado.insert(assinado.rfind("</MDFe>"),
                    teste::AssinaturaFicticiaXML(escrito.documento.infCTe.ID));
    const auto documento = teste::ValidarComXmllint(teste::EsquemaMDFe("mdfe_v3.00.xsd"), assinado);
    EXPECT_EQ(documento.status, 0) << documento.saida << "\n" << escrito.xml;
    std::string rodo = Trecho(escrito.xml, "<rodo>", "</rodo>");
    ASSERT_FALSE(rodo.empty());
    rodo.insert(5, " xmlns=\"" + std::string(kNamespaceMDFe) + "\"");
    const auto modal =
        teste::ValidarComXmllint(teste::EsquemaMDFe("mdfeModalRodoviario_v3.00.xsd"), rodo);
    EXPECT_EQ(modal.status, 0) << modal.saida << "\n" << rodo;

    // Each record as the layout writes it, where a wrong rule would still pass the schema.
    for (const char* esperado : {
             "<UFPer>PR</UFPer></infPercurso><dhIniViagem>2024-03-05T10:00:00-03:00</dhIniViagem>"
             "<indCanalVerde>1</indCanalVerde></ide>",
             "<infContratante><xNome>Comercio de Alimentos Sul Ltda</xNome><CNPJ>55666777000181"
             "</CNPJ><infContrato><NroContrato>CT-2024-001</NroContrato><vContratoGlobal>250000.00"
             "</vContratoGlobal></infContrato></infContratante>",
             "<infContratante><xNome>Importadora del Plata SA</xNome><idEstrangeiro>AR30712345678"
             "</idEstrangeiro></infContratante>",
             "<Comp><tpComp>04</tpComp><vComp>5212.60</vComp><xComp>Frete</xComp></Comp>"
             "<vContrato>5400.00</vContrato><indAltoDesemp>1</indAltoDesemp><indPag>1</indPag>"
             "<vAdiant>1000.00</vAdiant><indAntecipaAdiant>1</indAntecipaAdiant><infPrazo>"
             "<nParcela>001</nParcela><dVenc>2024-04-05</dVenc><vParcela>2200.00</vParcela>"
             "</infPrazo>",
             "</infPrazo><tpAntecip>1</tpAntecip><infBanc><CNPJIPEF>11222333000181</CNPJIPEF>"
             "</infBanc></infPag>",
             "<vContrato>800.00</vContrato><indPag>0</indPag><infBanc><PIX>"
             "joao.silva@exemplo.com.br</PIX></infBanc>",
             "<indPag>0</indPag><tpAntecip>0</tpAntecip><infBanc><codBanco>001</codBanco>"
             "<codAgencia>1234-5</codAgencia></infBanc>",
             "</veicReboque><codAgPorto>AGP2024000123</codAgPorto><lacRodo><nLacre>RS-R-0001"
             "</nLacre></lacRodo><lacRodo><nLacre>RS-R-0002</nLacre></lacRodo></rodo>",
             "<indReentrega>1</indReentrega><peri><nONU>1203</nONU><xNomeAE>GASOLINA</xNomeAE>"
             "<xClaRisco>3</xClaRisco><grEmb>II</grEmb><qTotProd>500 L</qTotProd><qVolTipo>10 "
             "bombonas de 50 L</qVolTipo></peri><peri><nONU>ND</nONU><qTotProd>2 caixas"
             "</qTotProd></peri></infCTe>",
             "<chNFe>43240387654321000198550010000881241564738290</chNFe></infNFe>",
         }) {
        EXPECT_NE(escrito.xml.find(esperado), std::string::npos) << esperado << "\n" << escrito.xml;
    }
}

TEST(GruposRodoviarios, FaultyLinesFailWithTheirExactMessages) {
    const std::string pag = "INFMODAL.RODO.INFPAG|12345678909||Joao|800.00|0||||";
    const std::string prefixoPag = "Erro ao importar linha INFMODAL.RODO.INFPAG->";
    const std::string kIde =
        "IDE|43|2|1|58|1|1523|48213576||1|2024-03-05T08:30:00|1|0|Travio 3.1|RS|SP|1";
    const std::string kMunicipio = "INFDOC.INFMUNDESCARGA|3550308|Sao Paulo";
    struct Caso {
        std::vector<std::string> antes;
        std::string linha;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {{}, "INFMODAL.RODO.INFPAG|1||x", prefixoPag + "Nao encontrado campo #5 (vContrato)."},
        {{}, "INFMODAL.RODO.INFPAG|1||x|800.00", prefixoPag + "Nao encontrado campo #6 (indPag)."},
        {{},
         "INFMODAL.RODO.INFPAG|1||x| |0",
         prefixoPag + "Erro ao converter campo #5 (vContrato):  "},
        {{},
         pag + "|||11222333000181|chave@pix.com",
         prefixoPag + "Dados bancários em mais de uma forma: informe só codBanco e codAgencia, só "
                      "CNPJIPEF ou só PIX"},
        {{},
         pag + "|001|1234||chave@pix.com",
         prefixoPag + "Dados bancários em mais de uma forma: informe só codBanco e codAgencia, só "
                      "CNPJIPEF ou só PIX"},
        {{},
         pag + "||||",
         prefixoPag + "Dados bancários não informados: informe codBanco e codAgencia, CNPJIPEF ou "
                      "PIX"},
        {{},
         pag + "|001|||",
         prefixoPag + "Dados bancários incompletos: codBanco e codAgencia são informados juntos"},
        {{},
         "INFMODAL.RODO.INFPAG.COMP|01|10.00",
         "Erro ao importar linha INFMODAL.RODO.INFPAG.COMP->Nenhum grupo de pagamento (infPag) "
         "antes desta linha"},
        {{},
         "INFMODAL.RODO.INFPAG.INFPRAZO|1|2024-04-05|10.00",
         "Erro ao importar linha INFMODAL.RODO.INFPAG.INFPRAZO->Nenhum grupo de pagamento "
         "(infPag) antes desta linha"},
        {{pag + "||||chave"},
         "INFMODAL.RODO.INFPAG.INFPRAZO|1|2024-02-30|10.00",
         "Erro ao importar linha INFMODAL.RODO.INFPAG.INFPRAZO->Erro ao converter campo #3 "
         "(dVenc): 2024-02-30"},
        {{pag + "||||chave"},
         "INFMODAL.RODO.INFPAG.COMP||10.00",
         "Erro ao importar linha INFMODAL.RODO.INFPAG.COMP->Conteudo obrigatorio vazio do campo #2 "
         "(tpComp): "},
        {{},
         "IDE|43|2|1|58|1|1|||1|2024-03-05T08:00:00|1|0|v|RS|SP||2024-13-05T10:00:00",
         "Erro ao importar linha IDE->Erro ao converter campo #18 (dhIniViagem): "
         "2024-13-05T10:00:00"},
        {{kIde},
         "INFMODAL.RODO.INFCONTRATANTE|1|x||N|1.2.3",
         "Erro ao importar linha INFMODAL.RODO.INFCONTRATANTE->Erro ao converter campo #6 "
         "(vContratoGlobal): 1.2.3"},
        {{},
         "INFMODAL.RODO.LACRODO| ",
         "Erro ao importar linha INFMODAL.RODO.LACRODO->Conteudo obrigatorio vazio do campo #2 "
         "(nLacre):  "},
        {{kMunicipio, "INFDOC.INFMUNDESCARGA.INFCTE|x"},
         "INFDOC.INFMUNDESCARGA.INFCTE.PERI|1203|GASOLINA|3|II",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA.INFCTE.PERI->Nao encontrado campo #6 "
         "(qTotProd)."},
        {{kMunicipio},
         "INFDOC.INFMUNDESCARGA.INFNFE.PERI|1203|||| 1 L",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA.INFNFE.PERI->Índice fora dos limites da "
         "lista (-1)"},
        {{kMunicipio},
         "INFDOC.INFMUNDESCARGA.INFNFE|x||sim",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA.infNFe->Erro ao converter campo #4 "
         "(indReentrega): sim"},
        {std::vector<std::string>(10, "INFMODAL.RODO.VEICTRACAO.CONDUTOR|Joao|12345678909"),
         "INFMODAL.RODO.VEICTRACAO.CONDUTOR|Maria|98765432100",
         "Erro ao importar linha INFMODAL.rodo.veicTracao.condutor->O grupo condutor aceita no "
         "máximo 10 itens"},
        {std::vector<std::string>(3, "INFMODAL.RODO.VEICREBOQUE||IXB2C34|7200|||02|RS"),
         "INFMODAL.RODO.VEICREBOQUE||IXB2C35|7200|||02|RS",
         "Erro ao importar linha INFMODAL.rodo.veicReboque->O grupo veicReboque aceita no máximo "
         "3 itens"},
        {std::vector<std::string>(10, "AUTXML|11144477735"), "AUTXML|44555666000181",
         "Erro ao importar linha AUTXML->O grupo autXML aceita no máximo 10 itens"},
        {std::vector<std::string>(25, "IDE.INFPERCURSO|SC"), "IDE.INFPERCURSO|PR",
         "Erro ao importar linha IDE.infPercurso->O grupo infPercurso aceita no máximo 25 itens"},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(Falha(caso.antes, caso.linha), caso.mensagem) << caso.linha;
    }
}

TEST(GruposRodoviarios, RefusedPaymentLineLeavesNoHalfGroup) {
    TinfPagCollection pagamentos;
    EXPECT_THROW(LerLinhaInfPag(pagamentos, {"INFPAG", "1", "", "x", "10", "0"}), Erro);
    EXPECT_EQ(pagamentos.Count(), 0);
    LerLinhaInfPag(pagamentos,
                   {"INFPAG", "1", "", "x", "10", "0", "", "", "", "", "", "", "", "chave"});
    LerLinhaCompPag(pagamentos, {"COMP", "04", "10"});
    LerLinhaPrazoPag(pagamentos, {"PRAZO", "7", "2024-04-05", "10"});
    ASSERT_EQ(pagamentos.Count(), 1);
    EXPECT_EQ(pagamentos.Items(0).Comp.Count(), 1);
    EXPECT_EQ(pagamentos.Items(0).infPrazo.Items(0).nParcela, 7);
    // Empty optional fields are no advance and no anticipation type: neither is written.
    EXPECT_FALSE(pagamentos.Items(0).vAdiant.has_value());
    EXPECT_FALSE(pagamentos.Items(0).tpAntecip.has_value());
}

TEST(GruposRodoviarios, RoadLineKeepsFillingTheFirstContractingParty) {
    const TCTe depois = Importado({"INFMODAL.RODO.INFCONTRATANTE|55666777000181|Comercio|||",
                                   "INFMODAL.RODO.INFCONTRATANTE||Plata SA|AR307||",
                                   "INFMODAL.RODO|12345678|||87654321000198|Industria Serra"});
    const TinfContratanteCollection& partes = depois.InfModal.rodo.infContratante;
    ASSERT_EQ(partes.Count(), 2);
    EXPECT_EQ(partes.Items(0).CNPJCPF, "87654321000198");
    EXPECT_EQ(partes.Items(0).xNome, "Industria Serra");
    EXPECT_EQ(partes.Items(1).idEstrangeiro, "AR307");

    const TCTe antes = Importado({"INFMODAL.RODO|12345678|||87654321000198|Industria Serra|AG1",
                                  "INFMODAL.RODO.INFCONTRATANTE|55666777000181|Comercio|||"});
    ASSERT_EQ(antes.InfModal.rodo.infContratante.Count(), 2);
    EXPECT_EQ(antes.InfModal.rodo.infContratante.Items(1).CNPJCPF, "55666777000181");
    EXPECT_EQ(antes.InfModal.rodo.codAgPorto, "AG1");

    EXPECT_EQ(Importado({"INFMODAL.RODO|12345678"}).InfModal.rodo.infContratante.Count(), 0);
}

TEST(GruposRodoviarios, IndicatorsAreWrittenOnlyForOne) {
    struct Caso {
        std::string ide;
        bool canalVerde;
        bool carregaPosterior;
    };
    const std::string base = "IDE|43|2|1|58|1|1|||1|2024-03-05T08:00:00|1|0|v|RS|SP||";
    for (const Caso& caso : std::vector<Caso>{{base + "|1|1", true, true},
                                              {base + "|2|0", false, false},
                                              {base + "||1", false, true},
                                              {base, false, false}}) {
        TCTe documento = teste::ManifestoCompleto();
        ImportarLinhaTXT(documento, caso.ide);
        TCTeW escritor(documento);
        escritor.GerarDocumento();
        const std::string& xml = escritor.Gerador.ArquivoFormatoXML;
        EXPECT_EQ(xml.find("<indCanalVerde>1</indCanalVerde>") != std::string::npos,
                  caso.canalVerde)
            << caso.ide;
        EXPECT_EQ(xml.find("<indCarregaPosterior>1</indCarregaPosterior>") != std::string::npos,
                  caso.carregaPosterior)
            << caso.ide;
        EXPECT_EQ(xml.find("<dhIniViagem>"), std::string::npos) << caso.ide;
    }
}

}  // namespace
}  // namespace travio
