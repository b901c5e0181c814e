/*
 * Runs the program through ExecutarTravio and checks its exit status and console text. Arguments
 * are given as a list, and a folder, where one is given, is the working directory. The checks
 * cover the banner shown with no arguments, how the command word is read, the version line, the
 * help words, and how a failing console command treats the -AS result file.
 */
#include <gtest/gtest.h>

#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace travio {
namespace {

using teste::ExecutarTravio;

// rfind with position 0 matches only at the very start, so the banner must be the first text the
// program prints.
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
    // The command is echoed in capitals as VERSAO, padded with 10 blanks and then 45 more before
    // the version. Matching this shows that both the surrounding blanks and the lower case of the
    // argument were dropped.
    EXPECT_NE(r.saida.find("] VERSAO          " + std::string(45, ' ') + "3b.01"),
              std::string::npos)
        << r.saida;
}

TEST(Programa, VersionLineOnTheConsoleEndsWithTheVersion) {
    auto r = ExecutarTravio({"/VERSAO"});
    auto versao = r.saida.find("3b.01");
    ASSERT_NE(versao, std::string::npos) << r.saida;
    EXPECT_EQ(r.saida.substr(versao), "3b.01\n");
}

TEST(Programa, UnknownCommandIsReportedOnTheConsole) {
    teste::PastaTemporaria pasta;
    auto r = ExecutarTravio({"/xyz", "a", "-AS", "r.txt"}, pasta.Caminho().string());
    EXPECT_EQ(r.status, 0);
    // The word is echoed in capitals. The folder stays empty, so neither r.txt nor any other file
    // was created for the unknown command.
    EXPECT_NE(r.saida.find("[ERRO]: /XYZ: o comando informado e invalido\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(pasta.Caminho()));
}

TEST(Programa, HelpWordsPrintTheCommandsAndOptions) {
    for (const char* palavra : {"--help", "-h", "/?", "/ajuda", " /AJUDA "}) {
        auto r = ExecutarTravio({palavra});
        EXPECT_EQ(r.status, 0) << palavra;
        for (const char* esperado :
             {"/EMITIRMDF arquivo.txt|arquivo.xml", "/CANCELAR chave", "/GERARDAMDFE",
              "-AS arquivo", "-EMAIL", "-ABRIRPDF=S|N", "README.md", "data dd/mm/aaaa",
              "/INCLUIRCONDUTOR chave nome cpf", "/INCLUIRDFE chave protocolo arquivo.txt",
              "/NAOENCERRADOS [cnpj-ou-cpf]", "-TERCEIRO", "/PAGAMENTO chave protocolo arquivo.txt",
              "/ALTERARPAGTO chave protocolo arquivo.txt"}) {
            EXPECT_NE(r.saida.find(esperado), std::string::npos) << palavra << ": " << esperado;
        }
        // None of the help words may be taken as an unknown command.
        EXPECT_EQ(r.saida.find("[ERRO]"), std::string::npos) << r.saida;
    }
}

TEST(Programa, ConsoleFailureRemovesTheStaleResultFile) {
    teste::PastaTemporaria pasta;
    const std::string antigo = "[01/01/2026 10:00:00] EMITIRMDF 100-Autorizado o uso do MDF-e\r\n";
    teste::GravarTudo(pasta.Arquivo("r.txt"), antigo);
    teste::GravarTudo(pasta.Arquivo("alvo.txt"), antigo);
    std::filesystem::create_symlink("alvo.txt", pasta.Caminho() / "ligacao.txt");

    auto r = ExecutarTravio({"/xyz", "a", "-AS", "r.txt"}, pasta.Caminho().string());
    EXPECT_NE(r.saida.find("[ERRO]: "), std::string::npos);
    // The earlier run's result file is deleted, so its old authorisation line cannot be read as
    // this run's outcome.
    EXPECT_FALSE(std::filesystem::exists(pasta.Caminho() / "r.txt"));

    // Only a regular file is removed: a link and what it names stay.
    ExecutarTravio({"/xyz", "a", "-AS", "ligacao.txt"}, pasta.Caminho().string());
    EXPECT_TRUE(std::filesystem::is_symlink(pasta.Caminho() / "ligacao.txt"));
    EXPECT_EQ(teste::LerTudo(pasta.Arquivo("alvo.txt")), antigo);
}

TEST(Programa, VersionIgnoresTheResultFileOption) {
    teste::PastaTemporaria pasta;
    auto r = ExecutarTravio({"/VERSAO", "-AS", "out.txt"}, pasta.Caminho().string());
    EXPECT_NE(r.saida.find("3b.01"), std::string::npos);
    // /VERSAO writes nothing, even when a result file is named.
    EXPECT_FALSE(std::filesystem::exists(pasta.Caminho() / "out.txt"));
}

}  // namespace
}  // namespace travio
