#include "import/GruposTXT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DataHora.h"
#include "document/Enumeracoes.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/Erro.h"

namespace travio {
namespace {

void Aplicar(TCTe& documento, const std::vector<std::string>& linhas) {
    for (const std::string& linha : linhas) {
        ImportarLinhaTXT(documento, linha);
    }
}

TCTe Importado(const std::vector<std::string>& linhas) {
    TCTe documento;
    documento.TZD = "-03:00";
    Aplicar(documento, linhas);
    return documento;
}

// The message of the last line, after the lines before it went in without error.
std::string Falha(const std::vector<std::string>& antes, const std::string& linha) {
    TCTe documento;
    Aplicar(documento, antes);
    try {
        ImportarLinhaTXT(documento, linha);
    } catch (const Erro& erro) {
        return erro.what();
    }
    return "(no error)";
}

const std::string kIndiceVazio = std::string("Índice fora dos limites da lista (-1)");
const std::string kMunicipio = "INFDOC.INFMUNDESCARGA|3550308|Sao Paulo";
const std::string kIde =
    "IDE|43|2|1|58|1|1523|48213576||1|2024-03-05T08:30:00|1|0|Travio 3.1|RS|SP|1";

struct CasoFalha {
    std::vector<std::string> antes;
    std::string linha;
    std::string mensagem;
};

TEST(GruposTXT, EachGroupPutsItsPrefixBeforeTheFieldMessage) {
    const std::vector<CasoFalha> casos = {
        {{}, "IDE|43", "Erro ao importar linha IDE->Nao encontrado campo #3 (tpAmb)."},
        {{},
         "IDE|43|2|1|58|1|1|||1|2024-02-30T08:00:00|1|0|v|RS|SP",
         "Erro ao importar linha IDE->Erro ao converter campo #11 (dhEmi): 2024-02-30T08:00:00"},
        {{},
         "IDE.INFMUNCARREGA|x|Porto Alegre",
         "Erro ao importar linha IDE.infMunCarrega->Erro ao converter campo #2 (cMunCarrega): x"},
        {{},
         "IDE.INFPERCURSO|  ",
         "Erro ao importar linha IDE.infPercurso->Conteudo obrigatorio vazio do campo #2 (UFPer):  "
         " "},
        {{}, "EMIT|12345678000195", "Erro ao importar linha EMIT->Nao encontrado campo #3 (IE)."},
        {{},
         "EMIT.ENDEREMIT|Rua A|1||Centro|abc|Porto Alegre",
         "Erro ao importar linha EMIT.enderEmit->Erro ao converter campo #6 (cMun): abc"},
        {{},
         "INFMODAL.RODO.VEICTRACAO||IWA3B45|8.500",
         "Erro ao importar linha INFMODAL.rodo.veicTracao->Erro ao converter campo #4 (tara): "
         "8.500"},
        {{},
         "INFMODAL.RODO.VEICTRACAO.PROP|12345678909|87654321",
         "Erro ao importar linha INFMODAL.rodo.veicTracao.prop->Nao encontrado campo #4 (xNome)."},
        {{},
         "INFMODAL.RODO.VEICTRACAO.CONDUTOR|Joao",
         "Erro ao importar linha INFMODAL.rodo.veicTracao.condutor->Nao encontrado campo #3 "
         "(CPF)."},
        {{},
         "INFMODAL.RODO.VEICREBOQUE||IXB2C34|7200|||",
         "Erro ao importar linha INFMODAL.rodo.veicReboque->Conteudo obrigatorio vazio do campo #7 "
         "(tpCar): "},
        {{},
         "INFMODAL.RODO.VEICREBOQUE.PROP|12345678909|87654321|Joao||RS|0",
         "Erro ao importar linha INFMODAL.rodo.veicReboque.prop->" + kIndiceVazio},
        {{"INFMODAL.RODO.VEICREBOQUE||IXB2C34|7200|||02|RS"},
         "INFMODAL.RODO.VEICREBOQUE.PROP|12345678909|87654321|Joao||RS|",
         "Erro ao importar linha INFMODAL.rodo.veicReboque.prop->Erro ao converter campo #7 "
         "(tpProp): "},
        {{},
         "INFMODAL.RODO.VALEPED.DISP|11222333000181||123|1.234,56",
         "Erro ao importar linha INFMODAL.rodo.valePed.disp->Erro ao converter campo #5 "
         "(vValePed): 1.234,56"},
        {{},
         "INFDOC.INFMUNDESCARGA|3550308",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA->Nao encontrado campo #3 (xMunDescarga)."},
        {{},
         "INFDOC.INFMUNDESCARGA.INFCTE|43240312345678000195570010000045211314578204",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA.infCTe->" + kIndiceVazio},
        {{kMunicipio},
         "INFDOC.INFMUNDESCARGA.INFCTE| ",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA.infCTe->Conteudo obrigatorio vazio do campo "
         "#2 (chCTe):  "},
        {{kMunicipio},
         "INFDOC.INFMUNDESCARGA.INFCT|12|1||2024-02-30|10",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA.infCT->Erro ao converter campo #5 (dEmi): "
         "2024-02-30"},
        {{},
         "INFDOC.INFMUNDESCARGA.INFNFE|43240387654321000198550010000881231102938470",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA.infNFe->" + kIndiceVazio},
        {{kMunicipio},
         "INFDOC.INFMUNDESCARGA.INFNF|87654321000198|RS|88123|1|2024-03-04",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA.infNF->Nao encontrado campo #7 (vNF)."},
        {{},
         "SEG.INFRESP|x",
         "Erro ao importar linha SEG.INFRESP -> Erro ao converter campo #2 (respSeg): x"},
        {{},
         "SEG.INFSEG|Seguradora Exemplo|33444555000181",
         "Erro ao importar linha SEG.INFSEG -> " + kIndiceVazio},
        {{"SEG.INFRESP|1"},
         "SEG.INFSEG|Seguradora Exemplo",
         "Erro ao importar linha SEG.INFSEG -> Nao encontrado campo #3 (CNPJ)."},
        {{}, "SEG.NAVER|0001", "Erro ao importar linha SEG.NAVER -> " + kIndiceVazio},
        {{},
         "TOT|2|0|3|0|185430.50|01",
         "Erro ao importar linha TOT->Nao encontrado campo #8 (qCarga)."},
        {{},
         "TOT|2|0|3|0|185.430,50|01|12450",
         "Erro ao importar linha TOT->Erro ao converter campo #6 (vCarga): 185.430,50"},
        {{},
         "LACRES|",
         "Erro ao importar linha LACRES->Conteudo obrigatorio vazio do campo #2 (nLacre): "},
    };
    for (const CasoFalha& caso : casos) {
        EXPECT_EQ(Falha(caso.antes, caso.linha), caso.mensagem) << caso.linha;
    }
}

TEST(GruposTXT, OptionalNumbersThatDoNotConvertFailTheLine) {
    const std::vector<CasoFalha> casos = {
        {{},
         "EMIT.ENDEREMIT|Rua A|1||Centro|4314902|Porto Alegre|90220-005|RS",
         "Erro ao importar linha EMIT.enderEmit->Erro ao converter campo #8 (CEP): 90220-005"},
        {{},
         "PRODPRED|05|Soja|||01310-100",
         "Erro ao importar linha PRODPRED->Erro ao converter campo #6 (CEP): 01310-100"},
        {{},
         "PRODPRED|05|Soja||||-30.027.700|-51.228.700",
         "Erro ao importar linha PRODPRED->Erro ao converter campo #7 (latitude): -30.027.700"},
        {{},
         "PRODPRED|05|Soja||||||||-46,6x",
         "Erro ao importar linha PRODPRED->Erro ao converter campo #11 (Longitude): -46,6x"},
        {{},
         "PRODPRED|cinco|Soja",
         "Erro ao importar linha PRODPRED->Erro ao converter campo #2 (tpCarga): cinco"},
        {{},
         "TOT|x|0|3|0|185430.50|01|12450",
         "Erro ao importar linha TOT->Erro ao converter campo #2 (qCTe): x"},
        {{},
         "IDE|43|2|1|58|1|1|1O||1|2024-03-05T08:00:00|1|0|v|RS|SP",
         "Erro ao importar linha IDE->Erro ao converter campo #8 (cMDF): 1O"},
        {{},
         "INFMODAL.RODO.VEICTRACAO||IWA3B45|8500|30 t",
         "Erro ao importar linha INFMODAL.rodo.veicTracao->Erro ao converter campo #5 (capKG): "
         "30 t"},
        {{},
         "INFMODAL.RODO.VALEPED.DISP|11222333000181||123|10.00|O1",
         "Erro ao importar linha INFMODAL.rodo.valePed.disp->Erro ao converter campo #6 "
         "(tpValePed): O1"},
        {{kMunicipio},
         "INFDOC.INFMUNDESCARGA.INFNF|87654321000198|RS|88123|1|2024-03-04|10.00|PIN1",
         "Erro ao importar linha INFDOC.INFMUNDESCARGA.infNF->Erro ao converter campo #8 (PIN): "
         "PIN1"},
    };
    for (const CasoFalha& caso : casos) {
        EXPECT_EQ(Falha(caso.antes, caso.linha), caso.mensagem) << caso.linha;
    }
}

TEST(GruposTXT, GroupsWhoseFieldsAreAllOptionalHaveTheirPrefixesToo) {
    // Only a number of PRODPRED that does not convert can fail one of their lines; the prefix
    // still names each group should anything fail.
    const std::vector<std::pair<std::string, std::string>> prefixos = {
        {"INFMODAL.RODO", "Erro ao importar linha INFMODAL.rodo->"},
        {"INFMODAL.RODO.CIOT", "Erro ao importar linha INFMODAL.rodo.CIOT->"},
        {"INFMODAL.RODO.VALEPED", "Erro ao importar linha INFMODAL.rodo.valePed.categCombVeic->"},
        {"PRODPRED", "Erro ao importar linha PRODPRED->"},
        {"AUTXML", "Erro ao importar linha AUTXML->"},
        {"INFADIC", "Erro ao importar linha INFADIC->"},
    };
    for (const auto& [tag, prefixo] : prefixos) {
        const TGrupoTXT* grupo = GrupoDaTag(tag);
        ASSERT_NE(grupo, nullptr) << tag;
        EXPECT_EQ(grupo->prefixoErro, prefixo);
    }
    EXPECT_EQ(GruposTXT().size(), 35u);
}

TEST(GruposTXT, EveryGroupIsDocumentedForTheCallersDevelopers) {
    const std::string leiaMe = LerArquivo(std::string(TRAVIO_SOURCE_DIR) + "/README.md");
    const std::string secao = leiaMe.substr(leiaMe.find("## TXT layout"));
    for (const TGrupoTXT& grupo : GruposTXT()) {
        EXPECT_NE(secao.find("`" + std::string(grupo.tag) + "`"), std::string::npos) << grupo.tag;
    }
}

TEST(GruposTXT, TechnicalResponsibleTakesItsSixFieldsOnce) {
    const TCTe documento = Importado(
        {"INFRESPTEC|12ABC34501DE35|Ana Souza|suporte@software.com.br|5133334444|7|SEGREDO-CSRT"});
    ASSERT_TRUE(documento.infRespTec);
    EXPECT_EQ(documento.infRespTec->CNPJ, "12ABC34501DE35");
    EXPECT_EQ(documento.infRespTec->xContato, "Ana Souza");
    EXPECT_EQ(documento.infRespTec->email, "suporte@software.com.br");
    EXPECT_EQ(documento.infRespTec->fone, "5133334444");
    EXPECT_EQ(documento.infRespTec->idCSRT, 7);
    EXPECT_EQ(documento.infRespTec->CSRT, "SEGREDO-CSRT");

    const TCTe semCSRT = Importado({"INFRESPTEC|11222333000181|Ana|a@b.com|5133334444"});
    ASSERT_TRUE(semCSRT.infRespTec);
    EXPECT_EQ(semCSRT.infRespTec->idCSRT, 0);
    EXPECT_EQ(semCSRT.infRespTec->CSRT, "");
    EXPECT_FALSE(Importado({"INFADIC|x"}).infRespTec);

    const std::string linha = "INFRESPTEC|11222333000181|Ana|a@b.com|5133334444|1|SEGREDO-CSRT";
    const std::vector<CasoFalha> casos = {
        {{linha},
         linha,
         "Erro ao importar linha INFRESPTEC->O grupo infRespTec so pode ser informado uma vez"},
        {{},
         "INFRESPTEC|11222333000181|Ana|a@b.com",
         "Erro ao importar linha INFRESPTEC->Nao encontrado campo #5 (fone)."},
        {{},
         "INFRESPTEC|11222333000181| |a@b.com|5133334444",
         "Erro ao importar linha INFRESPTEC->Conteudo obrigatorio vazio do campo #3 (xContato):"},
        {{},
         "INFRESPTEC|11222333000181|Ana|a@b.com|5133334444|um",
         "Erro ao importar linha INFRESPTEC->Erro ao converter campo #6 (idCSRT): um"},
    };
    for (const CasoFalha& caso : casos) {
        const std::string mensagem = Falha(caso.antes, caso.linha);
        EXPECT_EQ(mensagem.substr(0, caso.mensagem.size()), caso.mensagem) << caso.linha;
        // A failing line never shows the secret it carries.
        EXPECT_EQ(mensagem.find("SEGREDO-CSRT"), std::string::npos) << mensagem;
    }
}

TEST(GruposTXT, TagIsMatchedInUpperCaseAndUntrimmed) {
    TCTe documento;
    EXPECT_TRUE(ImportarLinhaTXT(documento, "ide.infPercurso|SC"));
    EXPECT_FALSE(ImportarLinhaTXT(documento, " IDE.INFPERCURSO|PR"));
    EXPECT_FALSE(ImportarLinhaTXT(documento, "IDE.INFPERCURSO |PR"));
    EXPECT_FALSE(ImportarLinhaTXT(documento, "IDE.PERCURSO|PR"));
    EXPECT_FALSE(ImportarLinhaTXT(documento, ""));
    // Only a to z change case, so no other byte can turn into a tag.
    EXPECT_FALSE(ImportarLinhaTXT(documento, "\xE9MIT|x"));
    ASSERT_EQ(documento.Ide.InfPercurso.Count(), 1);
    EXPECT_EQ(documento.Ide.InfPercurso.Items(0).UFPer, "SC");
}

TEST(GruposTXT, IdentificationStoresCodesAsOrdinals) {
    const TCTe documento = Importado({kIde});
    const TIde& ide = documento.Ide;
    EXPECT_EQ(ide.cUF, 43);
    EXPECT_EQ(ide.tpAmb, TTipoAmbiente::taHomologacao);
    EXPECT_EQ(ide.tpEmit, 1);
    EXPECT_EQ(ide.modelo, "58");
    EXPECT_EQ(ide.serie, 1);
    EXPECT_EQ(ide.nMDF, 1523);
    EXPECT_EQ(ide.cMDF, 48213576);
    EXPECT_EQ(ide.cDV, 0);
    EXPECT_EQ(ide.modal, TModal::mdRodoviario);
    EXPECT_EQ(ide.dhEmi, EncodeDateTime(2024, 3, 5, 8, 30, 0));
    EXPECT_EQ(ide.tpEmis, TTipoEmissao::teNormal);
    EXPECT_EQ(ide.procEmi, TProcessoEmissao::peAplicativoContribuinte);
    EXPECT_EQ(ide.verProc, "Travio 3.1");
    EXPECT_EQ(ide.UFIni, "RS");
    EXPECT_EQ(ide.UFFim, "SP");
    EXPECT_EQ(ide.tpTransp, 1);
}

TEST(GruposTXT, CodesOutsideTheTablesHaveNoCodeAndNeverWrapRound) {
    // 258 - 1 would wrap round to 1, homologation, in a byte.
    for (const char* tpAmb : {"3", "0", "258", "-2147483648", "2147483647"}) {
        const TCTe documento = Importado(
            {std::string("IDE|43|") + tpAmb + "|1|58|1|1|||1|2024-03-05T08:30:00|9|4|v|RS|SP"});
        EXPECT_EQ(AmbienteParaTexto(documento.Ide.tpAmb), "") << tpAmb;
        EXPECT_EQ(EmissaoParaTexto(documento.Ide.tpEmis), "");
        EXPECT_EQ(ProcessoParaTexto(documento.Ide.procEmi), "");
    }
}

TEST(GruposTXT, EmissionOffsetComesFromTheFieldOrTheConfiguration) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"2024-03-05T08:30:00", "-03:00"},
        {"2024-03-05T08:30:00-02:00", "-02:00"},
        {"2024-03-05T08:30:00+01:00", "+01:00"},
        {"2024-03-05T08:30:00 hora local", "-03:00"},
        // Blanks after the offset are no part of it.
        {"2024-03-05T08:30:00-02:00 ", "-02:00"},
        {"2024-03-05T08:30:00   ", "-03:00"},
    };
    for (const auto& [dhEmi, fuso] : casos) {
        const TCTe documento = Importado({"IDE|43|2|1|58|1|1|||1|" + dhEmi + "|1|0|v|RS|SP"});
        EXPECT_EQ(documento.Ide.dhEmi, EncodeDateTime(2024, 3, 5, 8, 30, 0)) << dhEmi;
        EXPECT_EQ(documento.Ide.dhEmi_TZD, fuso) << dhEmi;
    }
}

TEST(GruposTXT, SecondIdentificationOverwritesEveryFieldItLists) {
    const TCTe documento =
        Importado({kIde, "IDE|35|1|2|58|3|77|||1|2024-04-01T10:00:00|1|0|v2|SP|RJ"});
    EXPECT_EQ(documento.Ide.cUF, 35);
    EXPECT_EQ(documento.Ide.tpAmb, TTipoAmbiente::taProducao);
    EXPECT_EQ(documento.Ide.cMDF, 0);
    EXPECT_EQ(documento.Ide.tpTransp, 0);
    EXPECT_EQ(documento.Ide.UFFim, "RJ");
}

TEST(GruposTXT, FailingLineKeepsTheFieldsReadBeforeIt) {
    TCTe documento;
    EXPECT_THROW(ImportarLinhaTXT(documento, "EMIT|12345678000195|0960012345| "), Erro);
    EXPECT_EQ(documento.Emit.CNPJCPF, "12345678000195");
    EXPECT_EQ(documento.Emit.IE, "0960012345");
    EXPECT_EQ(documento.Emit.xNome, "");
    EXPECT_THROW(ImportarLinhaTXT(documento, "LACRES| "), Erro);
    EXPECT_EQ(documento.Lacres.Count(), 1);  // appended before its field failed
}

TEST(GruposTXT, FieldsBeyondTheLastListedAreIgnored) {
    const TCTe documento = Importado({"LACRES|RS-1|extra|more", "INFADIC|fisco|cpl|x"});
    EXPECT_EQ(documento.Lacres.Items(0).nLacre, "RS-1");
    EXPECT_EQ(documento.InfAdic.infCpl, "cpl");
}

TEST(GruposTXT, WhicheverTractionLineComesFirstCreatesTheVehicle) {
    const TCTe documento = Importado({
        "INFMODAL.RODO.VEICTRACAO.CONDUTOR|Joao da Silva|12345678909",
        "INFMODAL.RODO.VEICTRACAO.PROP|12345678909|87654321|Joao da Silva||RS|0",
        "INFMODAL.RODO.VEICTRACAO|CAV01|IWA3B45|8500|29000|90|03|02|RS|01234567890",
        "INFMODAL.RODO.VEICTRACAO.CONDUTOR|Marcio Pereira|98765432100",
        "INFMODAL.RODO.VEICTRACAO||IWA3B46|8600|||03|02|SC",
    });
    const TVeiculoCollection& tracao = documento.InfModal.rodo.veicTracao;
    ASSERT_EQ(tracao.Count(), 1);
    const TVeiculoCollectionItem& veiculo = tracao.Items(0);
    EXPECT_EQ(veiculo.placa, "IWA3B46");
    EXPECT_EQ(veiculo.tara, 8600);
    EXPECT_EQ(veiculo.cInt, "");  // an optional field left out clears what the first line set
    EXPECT_EQ(veiculo.capKG, 0);
    EXPECT_EQ(veiculo.RENAVAM, "");
    EXPECT_EQ(veiculo.UF, "SC");
    EXPECT_EQ(veiculo.Prop.CNPJCPF, "12345678909");
    EXPECT_EQ(veiculo.Prop.RNTRC, "87654321");
    ASSERT_EQ(veiculo.condutor.Count(), 2);
    EXPECT_EQ(veiculo.condutor.Items(0).CPF, "12345678909");
    EXPECT_EQ(veiculo.condutor.Items(1).xNome, "Marcio Pereira");
}

TEST(GruposTXT, LinesOfTheLastItemGoToTheLastItem) {
    const TCTe documento = Importado({
        "INFMODAL.RODO.VEICREBOQUE|R1|IXB2C34|7200|30000|95|02|RS|98765432109",
        "INFMODAL.RODO.VEICREBOQUE|R2|IXB2C35|7300|||02|PR",
        "INFMODAL.RODO.VEICREBOQUE.PROP|87654321000198|11223344|Locadora|0960000001|RS|2",
        "INFDOC.INFMUNDESCARGA|3550308|Sao Paulo",
        "INFDOC.INFMUNDESCARGA.INFNFE|43240387654321000198550010000881231102938470",
        "INFDOC.INFMUNDESCARGA|3509502|Campinas",
        "INFDOC.INFMUNDESCARGA.INFCTE|43240312345678000195570010000045221702145965|123",
        "INFDOC.INFMUNDESCARGA.INFCT|4521|1|2|2024-03-04|1500.5",
        "INFDOC.INFMUNDESCARGA.INFNF|87654321000198|RS|88123|1|2024-03-04|9870,10|123456",
        "SEG.INFRESP|1|12345678000195|0512345678",
        "SEG.INFRESP|2",
        "SEG.INFSEG|Seguradora Exemplo|33444555000181",
        "SEG.NAVER|0001",
        "SEG.NAVER|0002",
    });
    const TVeiculoCollection& reboques = documento.InfModal.rodo.veicReboque;
    ASSERT_EQ(reboques.Count(), 2);
    EXPECT_EQ(reboques.Items(0).Prop.xNome, "");
    EXPECT_EQ(reboques.Items(1).Prop.xNome, "Locadora");
    EXPECT_EQ(reboques.Items(1).Prop.tpProp, 2);
    EXPECT_EQ(reboques.Items(1).tpRod, "");

    const TInfMunDescarga& municipios = documento.InfDoc.InfMunDescarga;
    ASSERT_EQ(municipios.Count(), 2);
    EXPECT_EQ(municipios.Items(0).InfNFe.Count(), 1);
    EXPECT_EQ(municipios.Items(0).InfCTe.Count(), 0);
    const TInfMunDescargaItem& campinas = municipios.Items(1);
    EXPECT_EQ(campinas.xMunDescarga, "Campinas");
    EXPECT_EQ(campinas.InfCTe.Items(0).SegCodBarra, "123");
    const TInfCTItem& ct = campinas.InfCT.Items(0);
    EXPECT_EQ(ct.nCT, "4521");
    EXPECT_EQ(ct.SubSer, 2);
    EXPECT_EQ(ct.DEmi, EncodeDate(2024, 3, 4));
    EXPECT_EQ(ct.vCarga.ValorInterno(), 15005000);
    const TInfNFItem& nf = campinas.InfNF.Items(0);
    EXPECT_EQ(nf.vNF.ValorInterno(), 98701000);
    EXPECT_EQ(nf.PIN, 123456);

    ASSERT_EQ(documento.seg.Count(), 2);
    EXPECT_EQ(documento.seg.Items(0).nApol, "0512345678");
    EXPECT_EQ(documento.seg.Items(0).xSeg, "");
    EXPECT_EQ(documento.seg.Items(0).aver.Count(), 0);
    EXPECT_EQ(documento.seg.Items(1).respSeg, 2);
    EXPECT_EQ(documento.seg.Items(1).CNPJ, "33444555000181");
    ASSERT_EQ(documento.seg.Items(1).aver.Count(), 2);
    EXPECT_EQ(documento.seg.Items(1).aver.Items(1).nAver, "0002");
}

struct CasoCIOT {
    std::vector<std::string> linhas;
    std::vector<std::pair<std::string, std::string>> itens;  // CIOT as stored, party
};

TEST(GruposTXT, CiotPairAppendsAnItemOnlyWhenItHoldsSomething) {
    const std::vector<CasoCIOT> casos = {
        {{"INFMODAL.RODO|12345678|123456789012|12345678000195"},
         {{"123456789012", "12345678000195"}}},
        {{"INFMODAL.RODO|12345678||12345678000195"}, {{"", "12345678000195"}}},
        {{"INFMODAL.RODO|12345678| | "}, {}},
        {{"INFMODAL.RODO|12345678"}, {}},
        {{"INFMODAL.RODO.CIOT||"}, {}},
        {{"INFMODAL.RODO.CIOT"}, {}},
        {{"INFMODAL.RODO.CIOT|123"}, {{"123", ""}}},
        {{"INFMODAL.RODO|12345678|111111111111|", "INFMODAL.RODO.CIOT|222222222222|12345678909"},
         {{"111111111111", ""}, {"222222222222", "12345678909"}}},
    };
    for (const CasoCIOT& caso : casos) {
        const TCTe documento = Importado(caso.linhas);
        const TinfCIOT& ciots = documento.InfModal.rodo.infCIOT;
        ASSERT_EQ(ciots.Count(), static_cast<int>(caso.itens.size())) << caso.linhas.back();
        for (int i = 0; i < ciots.Count(); ++i) {
            EXPECT_EQ(ciots.Items(i).CIOTArmazenado(), caso.itens[i].first);
            EXPECT_EQ(ciots.Items(i).CPFCNPJ, caso.itens[i].second);
        }
    }
    // A party without a code reads back as twelve zeros.
    const TCTe soParte = Importado({"INFMODAL.RODO|12345678||12345678000195"});
    EXPECT_EQ(soParte.InfModal.rodo.infCIOT.Items(0).CIOT(), "000000000000");
}

TEST(GruposTXT, RoadLineFillsRegistrationAndContractingParty) {
    const TCTe documento =
        Importado({"INFMODAL.RODO|12345678|||87654321000198|Industria Serra", "INFMODAL.RODO"});
    // The second line lists the same fields and leaves them empty.
    EXPECT_EQ(documento.InfModal.rodo.RNTRC, "");
    EXPECT_EQ(documento.InfModal.rodo.infContratante.Items(0).CNPJCPF, "");
    const TCTe umaLinha = Importado({"INFMODAL.RODO|12345678|||87654321000198|Industria Serra"});
    EXPECT_EQ(umaLinha.InfModal.rodo.RNTRC, "12345678");
    EXPECT_EQ(umaLinha.InfModal.rodo.infContratante.Items(0).CNPJCPF, "87654321000198");
    EXPECT_EQ(umaLinha.InfModal.rodo.infContratante.Items(0).xNome, "Industria Serra");
}

TEST(GruposTXT, TollVoucherCategoryKeepsItsValueUnlessGivenANumber) {
    const std::vector<std::pair<std::vector<std::string>, int>> casos = {
        {{"INFMODAL.RODO.VALEPED|07"}, 7},
        {{"INFMODAL.RODO.VALEPED|07", "INFMODAL.RODO.VALEPED|abc"}, 7},
        {{"INFMODAL.RODO.VALEPED|07", "INFMODAL.RODO.VALEPED|"}, 7},
        {{"INFMODAL.RODO.VALEPED|07", "INFMODAL.RODO.VALEPED"}, 7},
        {{"INFMODAL.RODO.VALEPED|07", "INFMODAL.RODO.VALEPED| 10 "}, 10},
    };
    for (const auto& [linhas, categoria] : casos) {
        EXPECT_EQ(Importado(linhas).InfModal.rodo.valePed.categCombVeic, categoria)
            << linhas.back();
    }
    const TCTe documento =
        Importado({"INFMODAL.RODO.VALEPED.DISP|11222333000181|12345678000195|000123|187.40|1",
                   "INFMODAL.RODO.VALEPED.DISP|11222333000181||000124|10"});
    const TdispCollection& disp = documento.InfModal.rodo.valePed.disp;
    ASSERT_EQ(disp.Count(), 2);
    EXPECT_EQ(disp.Items(0).vValePed.ValorInterno(), 1874000);
    EXPECT_EQ(disp.Items(0).tpValePed, 1);
    EXPECT_EQ(disp.Items(1).CNPJPg, "");
    EXPECT_EQ(disp.Items(1).tpValePed, 0);
}

TEST(GruposTXT, PredominantProductAndItsPlacesExistOnlyWhenGiven) {
    const TCTe nada = Importado({"PRODPRED", "PRODPRED| | |\t|"});
    EXPECT_FALSE(nada.prodPred.has_value());

    const TCTe semLotacao = Importado({"PRODPRED|05|Moveis|17891000123451|94036000"});
    ASSERT_TRUE(semLotacao.prodPred.has_value());
    EXPECT_EQ(semLotacao.prodPred->tpCarga, 5);
    EXPECT_EQ(semLotacao.prodPred->xProd, "Moveis");
    EXPECT_EQ(semLotacao.prodPred->cEAN, "17891000123451");
    EXPECT_EQ(semLotacao.prodPred->NCM, "94036000");
    EXPECT_FALSE(semLotacao.prodPred->infLotacao.has_value());

    const TCTe soDescarga = Importado({"PRODPRED|||||||| 01310100"});
    ASSERT_TRUE(soDescarga.prodPred.has_value());
    ASSERT_TRUE(soDescarga.prodPred->infLotacao.has_value());
    EXPECT_FALSE(soDescarga.prodPred->infLotacao->infLocalCarrega.has_value());
    ASSERT_TRUE(soDescarga.prodPred->infLotacao->infLocalDescarrega.has_value());
    EXPECT_EQ(soDescarga.prodPred->infLotacao->infLocalDescarrega->CEP, 1310100);

    const TCTe coordenadas = Importado({"PRODPRED|05|Moveis|||90220005|||0|-23.5|-46,6"});
    const TinfLotacao& lotacao = *coordenadas.prodPred->infLotacao;
    EXPECT_EQ(lotacao.infLocalCarrega->CEP, 90220005);
    EXPECT_EQ(lotacao.infLocalCarrega->latitude, 0.0);
    EXPECT_EQ(lotacao.infLocalDescarrega->CEP, 0);
    EXPECT_DOUBLE_EQ(lotacao.infLocalDescarrega->latitude, -23.5);
    EXPECT_DOUBLE_EQ(lotacao.infLocalDescarrega->longitude, -46.6);
}

TEST(GruposTXT, NewPredominantProductReplacesTheEarlierOneAnEmptyLineKeepsIt) {
    const TCTe documento =
        Importado({"PRODPRED|05|Moveis|||90220005", "PRODPRED|01|Soja", "PRODPRED||"});
    ASSERT_TRUE(documento.prodPred.has_value());
    EXPECT_EQ(documento.prodPred->xProd, "Soja");
    EXPECT_FALSE(documento.prodPred->infLotacao.has_value());
}

TEST(GruposTXT, TotalsSealsPartiesAndAdditionalInformation) {
    const TCTe documento = Importado({
        "TOT||  |3|0|185430.50|01|12450,5",
        "LACRES|RS-004512",
        "AUTXML|44555666000181",
        "AUTXML|",
        "AUTXML",
        "INFADIC|Fisco|Contribuinte",
    });
    EXPECT_EQ(documento.Tot.qCTe, 0);
    EXPECT_EQ(documento.Tot.qCT, 0);
    EXPECT_EQ(documento.Tot.qNFe, 3);
    EXPECT_EQ(documento.Tot.vCarga.ValorInterno(), 1854305000);
    EXPECT_EQ(documento.Tot.cUnid, 1);
    EXPECT_DOUBLE_EQ(documento.Tot.qCarga, 12450.5);
    EXPECT_EQ(documento.Lacres.Items(0).nLacre, "RS-004512");
    ASSERT_EQ(documento.autXML.Count(), 3);
    EXPECT_EQ(documento.autXML.Items(0).CNPJCPF, "44555666000181");
    EXPECT_EQ(documento.autXML.Items(1).CNPJCPF, "");
    EXPECT_EQ(documento.autXML.Items(2).CNPJCPF, "");
    EXPECT_EQ(documento.InfAdic.infAdFisco, "Fisco");
    EXPECT_EQ(documento.InfAdic.infCpl, "Contribuinte");
}

}  // namespace
}  // namespace travio
