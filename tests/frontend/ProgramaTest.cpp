#include <gtest/gtest.h>

#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace travio {
namespace {

using teste::ExecutarTravio;

const std::string kBanner = "Travio - Aplicativo para Manifesto Eletronico de Documentos Fiscais\n";

TEST(Programa, WithoutArgumentsPrintsBannerAndNotice) {
    auto r = ExecutarTravio({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.saida.rfind(kBanner, 0), 0u);
    EXPECT_NE(r.saida.find("\n\nNenhum parametro foi informado!\n"), std::string::npos);
}

TEST(Programa, CommandWordIgnoresCaseAndBlanks) {
    auto r = ExecutarTravio({" /versao "});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.saida.find("] VERSAO          " + std::string(45, ' ') + "3b.01"),
              std::string::npos)
        << r.saida;
}

TEST(Programa, UnknownCommandIsReportedOnTheConsole) {
    teste::PastaTemporaria pasta;
    auto r = ExecutarTravio({"/xyz", "a", "-AS", "r.txt"}, pasta.Caminho().string());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.saida.find("[ERRO]: /XYZ: o comando informado e invalido\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(pasta.Caminho()));
}

TEST(Programa, VersionIgnoresTheResultFileOption) {
    teste::PastaTemporaria pasta;
    auto r = ExecutarTravio({"/VERSAO", "-AS", "out.txt"}, pasta.Caminho().string());
    EXPECT_NE(r.saida.find("3b.01"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(pasta.Caminho() / "out.txt"));
}

}  // namespace
}  // namespace travio
