#include "engine/ProcessadoMDFe.h"

#include <gtest/gtest.h>

#include "config/Configuracoes.h"
#include "platform/Erro.h"
#include "platform/XmlBemFormado.h"
#include "support/PastaTemporaria.h"
#include "webservices/WebServices.h"

namespace travio {
namespace {

const std::string kChave = "43240312345678000195580010000015231482135762";

TEST(ProcessadoMDFe, AnswerValuesAreEscapedAndTheVersionIsTheLayouts) {
    TConfiguracoes configuracoes;
    TWebServices servicos(configuracoes, {});
    TCTeRecepcao& r = servicos.Recepcao;
    r.tpAmb = TTipoAmbiente::taHomologacao;
    r.verAplic = "RS<1>";
    r.chMDFe = kChave;
    r.DataHora = "2026-12-13T10:00:01-03:00";
    r.nProt = "943000000000123";
    r.digVal = "abc=";
    r.cStat = 100;
    r.xMotivo = "Autorizado & \"conferido\" em S\xC3\xA3o Paulo\x01";
    const std::string texto = MontarMDFeProc("<MDFe/>", r);
    EXPECT_EQ(texto,
              "<mdfeProc xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\"><MDFe/>"
              "<protMDFe versao=\"3.00\"><infProt Id=\"ID943000000000123\"><tpAmb>2</tpAmb>"
              "<verAplic>RS&lt;1&gt;</verAplic><chMDFe>" +
                  kChave +
                  "</chMDFe><dhRecbto>2026-12-13T10:00:01-03:00</dhRecbto><nProt>"
                  "943000000000123</nProt><digVal>abc=</digVal><cStat>100</cStat><xMotivo>"
                  "Autorizado &amp; &quot;conferido&quot; em S&#227;o Paulo </xMotivo>"
                  "</infProt></protMDFe></mdfeProc>");
    std::string motivo;
    EXPECT_TRUE(XmlBemFormado(texto, motivo)) << motivo;
}

TEST(ProcessadoMDFe, OnlyExpectedDigitsNameFilesAndProtocols) {
    EXPECT_EQ(NomeProcessado(kChave), kChave + "-mdfe.xml");
    for (const std::string& chave : {std::string(""), kChave.substr(1), kChave + "1",
                                     "../" + kChave.substr(3), kChave.substr(0, 43) + "x"}) {
        EXPECT_THROW(NomeProcessado(chave), Erro) << chave;
    }
    EXPECT_NO_THROW(ExigirProtocolo("943000000000123"));
    for (const std::string nProt : {"", "94300000000012", "9430000000001234", "94300000000012/"}) {
        EXPECT_THROW(ExigirProtocolo(nProt), Erro) << nProt;
    }
}

// A stored record, as MontarMDFeProc writes it, of a manifest emitted in `tpAmb`.
std::string Registro(const std::string& chave, int tpAmb, int cStat, const std::string& nProt) {
    TConfiguracoes configuracoes;
    TWebServices servicos(configuracoes, {});
    TCTeRecepcao& r = servicos.Recepcao;
    r.tpAmb = TTipoAmbiente::taHomologacao;
    r.verAplic = "RS";
    r.chMDFe = chave;
    r.DataHora = "2026-12-13T10:00:01-03:00";
    r.nProt = nProt;
    r.digVal = "abc=";
    r.cStat = cStat;
    r.xMotivo = "Autorizado o uso do MDF-e";
    const std::string mdfe =
        "<MDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><infMDFe><ide><tpAmb>" +
        std::to_string(tpAmb) + "</tpAmb><dhEmi>2026-12-13T08:30:00-03:00</dhEmi></ide>" +
        "</infMDFe></MDFe>";
    return MontarMDFeProc(mdfe, r);
}

TEST(ProcessadoMDFe, StoredRecordIsReadOnlyWhenItAuthorisesThatKeyInThatEnvironment) {
    const teste::PastaTemporaria pasta;
    const std::string caminho = pasta.Arquivo(kChave + "-mdfe.xml");
    teste::GravarTudo(caminho, Registro(kChave, 2, 100, "943000000000123"));
    const auto registro = LerRegistroProcessado(caminho, kChave, 2);
    ASSERT_TRUE(registro);
    EXPECT_EQ(registro->caminho, caminho);
    EXPECT_EQ(registro->nProt, "943000000000123");
    EXPECT_EQ(registro->dhEmi, "2026-12-13T08:30:00-03:00");
    EXPECT_EQ(registro->mdfe.rfind("<MDFe xmlns=", 0), 0u);
    EXPECT_TRUE(registro->mdfe.ends_with("</infMDFe></MDFe>"));

    const std::string outraChave = "43240312345678000195580010000015241482135768";
    struct Caso {
        std::string nome;
        std::string texto;
        int tpAmb;
    };
    const Caso casos[] = {
        {"another key's record", Registro(outraChave, 2, 100, "943000000000123"), 2},
        {"another environment", Registro(kChave, 1, 100, "943000000000123"), 2},
        {"asked for another environment", Registro(kChave, 2, 100, "943000000000123"), 1},
        {"not an authorisation", Registro(kChave, 2, 204, "943000000000123"), 2},
        {"protocol of 14 digits", Registro(kChave, 2, 100, "94300000000012"), 2},
        {"cut short", Registro(kChave, 2, 100, "943000000000123").substr(0, 200), 2},
        {"empty", "", 2},
    };
    for (const Caso& caso : casos) {
        teste::GravarTudo(caminho, caso.texto);
        EXPECT_FALSE(LerRegistroProcessado(caminho, kChave, caso.tpAmb)) << caso.nome;
    }
    EXPECT_FALSE(LerRegistroProcessado(pasta.Arquivo("nao-existe.xml"), kChave, 2));
}

}  // namespace
}  // namespace travio
