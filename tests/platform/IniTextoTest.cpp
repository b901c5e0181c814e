#include <gtest/gtest.h>

#include "platform/ArquivoIni.h"
#include "platform/Erro.h"
#include "support/PastaTemporaria.h"

namespace travio {
namespace {

TEST(ArquivoIniTexto, ControlBytesFailNamingTheFileAndLine) {
    teste::PastaTemporaria pasta;
    struct Caso {
        std::string conteudo;
        std::string esperado;  // empty: loads
    };
    const Caso casos[] = {
        {std::string("[Geral]\r\nTZD=-03:00\r\n\0\r\n[WebService]\r\nUF=XX\r\n", 45),
         ", linha 3: o byte 0x00 nao e texto"},
        {"[Geral]\r\nPathSalvar=/x\x1By\r\n", ", linha 2: o byte 0x1B nao e texto"},
        {"[Geral]\r\n\tPathSalvar = /x/\t\r\n", ""},
    };
    for (const auto& caso : casos) {
        std::string arquivo = pasta.Arquivo("travio.ini");
        teste::GravarTudo(arquivo, caso.conteudo);
        ArquivoIni ini;
        try {
            ini.Carregar(arquivo);
            EXPECT_EQ(caso.esperado, "") << caso.conteudo;
            EXPECT_EQ(ini.LerTexto("Geral", "PathSalvar", "?"), "/x/");
        } catch (const Erro& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Arquivo de configuracao invalido: " + arquivo + caso.esperado);
        }
    }
}

}  // namespace
}  // namespace travio
