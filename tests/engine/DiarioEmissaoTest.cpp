#include "engine/DiarioEmissao.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/PastaTemporaria.h"

namespace travio {
namespace {

// A valid key of series 1 number 8011 issued in contingency, and one of another number.
const std::string kChave = "43261212345678000195580010000080112482135763";
const std::string kOutra = "43261212345678000195580010000080122482135760";

TEST(DiarioEmissao, ListsOnlyWholeEntriesOfEitherEnvironment) {
    teste::PastaTemporaria pasta;
    const TDiarioEmissao diario(pasta.Arquivo("pendentes"));
    diario.Registrar(kChave, 2, "<MDFe/>");
    diario.Registrar(kOutra, 1, "<MDFe/>");
    for (const std::string& estranho :
         {kChave + "-3.xml", kChave + "-2.xml.tmp", kChave.substr(1) + "-2.xml",
          std::string("1-x.trava"), kChave.substr(0, 43) + "X-2.xml"}) {
        teste::GravarTudo(pasta.Arquivo("pendentes/" + estranho), "x");
    }
    const auto todos = diario.Todos();
    ASSERT_EQ(todos.size(), 2u);
    EXPECT_EQ(todos[0].chave, kChave);
    EXPECT_EQ(todos[0].tpAmb, 2);
    EXPECT_EQ(todos[1].chave, kOutra);
    EXPECT_EQ(todos[1].tpAmb, 1);
}

TEST(DiarioEmissao, RefusalStaysBesideItsEntryUntilTheEntryGoes) {
    teste::PastaTemporaria pasta;
    const TDiarioEmissao diario(pasta.Arquivo("pendentes"));
    diario.Registrar(kChave, 2, "<MDFe/>");
    EXPECT_FALSE(diario.Recusa(kChave, 2));
    diario.RegistrarRecusa(kChave, 2, "611-Rejeicao: Placa invalida");
    EXPECT_EQ(diario.Recusa(kChave, 2).value_or(""), "611-Rejeicao: Placa invalida");
    EXPECT_FALSE(diario.Recusa(kChave, 1));
    // Still one pending manifest: the refusal is no entry of its own.
    EXPECT_EQ(diario.Todos().size(), 1u);
    diario.Remover(kChave, 2);
    EXPECT_FALSE(diario.Recusa(kChave, 2));
    EXPECT_TRUE(diario.Todos().empty());
    EXPECT_TRUE(std::filesystem::is_empty(pasta.Arquivo("pendentes")));
}

}  // namespace
}  // namespace travio
