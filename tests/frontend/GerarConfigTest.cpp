#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/Instalacao.h"

namespace travio {
namespace {

using teste::Instalacao;
using teste::LerTudo;

TEST(GerarConfig, WritesTheTemplateOnceUnlessToldToReplace) {
    Instalacao inst;
    auto r = inst.Executar({"/GERARCONFIG"});
    EXPECT_NE(r.saida.find("OK -Arquivo de configuracao gerado com sucesso"), std::string::npos)
        << r.saida;
    std::string modelo = LerTudo(inst.ArquivoConfiguracao());
    EXPECT_EQ(modelo.rfind("[Certificado]\r\nNumSerie=\r\nRepositorio=", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(inst.ArquivoConfiguracao().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const char* ordem[] = {"[Certificado]",
                           "Senha=",
                           "[Geral]",
                           "DACTE=1",
                           "FormaEmissao=1",
                           "Salvar=1",
                           "AbrirPDFAuto=N",
                           "Sistema=",
                           "PathSchemas=",
                           "TZD=\r\n",
                           "ValidacaoPrevia=1\r\n",
                           "[WebService]",
                           "UF=RS",
                           "Ambiente=2",
                           "EnderecoProducao=https://mdfe.svrs.rs.gov.br",
                           "TimeOut=60",
                           "[Proxy]",
                           "Host=",
                           "Porta=",
                           "[Emitente]",
                           "CNPJ=",
                           "UF=",
                           "[Email]",
                           "Destinatarios=",
                           "SSL=\r\n",
                           "TLS=S\r\n",
                           "[TZD]\r\nAntes=\r\nData=\r\nApartir=\r\n"};
    size_t pos = 0;
    for (const char* texto : ordem) {
        size_t achado = modelo.find(texto, pos);
        EXPECT_NE(achado, std::string::npos) << texto;
        pos = achado == std::string::npos ? pos : achado;
    }
    EXPECT_EQ(modelo.find('\n'), modelo.find("\r\n") + 1);

    teste::GravarTudo(inst.ArquivoConfiguracao(), "[Geral]\r\nSistema=meu\r\n");
    for (const char* argumento : {"", "s", "N"}) {
        r = inst.Executar({"/GERARCONFIG", argumento, inst.Caminho("r.txt")});
        EXPECT_NE(
            LerTudo(inst.Caminho("r.txt"))
                .find("ERR-Nao foi possivel gerar o arquivo de configuracao, pois ele jah existe"),
            std::string::npos)
            << argumento;
        EXPECT_EQ(LerTudo(inst.ArquivoConfiguracao()), "[Geral]\r\nSistema=meu\r\n");
    }
    r = inst.Executar({"/gerarconfig", "S", inst.Caminho("r.txt")});
    EXPECT_NE(LerTudo(inst.Caminho("r.txt")).find("] GERARCONFIG     "), std::string::npos);
    EXPECT_EQ(LerTudo(inst.ArquivoConfiguracao()), modelo);
}

// It takes no argument but "S": its options may follow the word.
TEST(GerarConfig, ResultFileOptionRightAfterTheWordOrAfterS) {
    Instalacao inst;
    for (const std::vector<std::string>& linha :
         {std::vector<std::string>{"/GERARCONFIG", "-AS", "a.txt"},
          std::vector<std::string>{"/GERARCONFIG", "S", "-AS", "a.txt"},
          std::vector<std::string>{"/GERARCONFIG", "S", "a.txt"}}) {
        std::filesystem::remove(inst.Caminho("a.txt"));
        auto r = inst.Executar(linha);
        EXPECT_NE(LerTudo(inst.Caminho("a.txt")).find("] GERARCONFIG     "), std::string::npos)
            << linha.size() << r.saida;
        EXPECT_FALSE(std::filesystem::exists(inst.Caminho("-AS")));
    }
}

TEST(CarregarNaLinhaDeComando, LoadingFailuresReachTheConsole) {
    Instalacao inst;
    auto r = inst.Executar({"/STATUS"});
    EXPECT_NE(r.saida.find("[ERRO]: Arquivo de configuracao nao existe. Para cria-lo, execute a "
                           "opcao /GERARCONFIG \n"),
              std::string::npos)
        << r.saida;

    inst.Executar({"/GERARCONFIG"});
    for (const char* comando :
         {"/STATUS", "/EMITIRMDF", "/CONSULTARMDFE", "/CANCELAR", "/ENCERRAR", "/GERARDAMDFE"}) {
        r = inst.Executar({comando, "x"});
        EXPECT_NE(r.saida.find(
                      "[ERRO]: Unable to create directory PathSalvar=: nenhuma pasta informada\n"),
                  std::string::npos)
            << comando << r.saida;
    }

    std::string basica = Instalacao::ConfiguracaoBasica(inst.Pasta());
    inst.GravarConfiguracao(basica + "[WebService]\r\nUF=rs\r\n");
    r = inst.Executar({"/STATUS"});
    EXPECT_NE(r.saida.find("[ERRO]: UF inválida\n"), std::string::npos) << r.saida;

    std::string arquivo = inst.Caminho("bloqueio");
    teste::GravarTudo(arquivo, "");
    inst.GravarConfiguracao("[Geral]\r\nPathSalvar=" + arquivo + "/sub/\r\nPathSalvarPDF=" +
                            inst.Pasta() + "\r\nPathSalvarXML=" + inst.Pasta() + "\r\n");
    r = inst.Executar({"/STATUS"});
    EXPECT_NE(r.saida.find("[ERRO]: Unable to create directory PathSalvar=" + arquivo +
                           "/sub/: Not a directory\n"),
              std::string::npos)
        << r.saida;
}

TEST(CarregarNaLinhaDeComando, FilledTemplateGetsPastLoading) {
    Instalacao inst;
    inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()));
    auto r = inst.Executar({"/STATUS"});
    EXPECT_EQ(r.saida.find("[ERRO]: Unable"), std::string::npos) << r.saida;
    EXPECT_EQ(r.saida.find("Arquivo de configuracao"), std::string::npos) << r.saida;
    EXPECT_TRUE(std::filesystem::is_directory(inst.Caminho("salvar")));
    EXPECT_TRUE(std::filesystem::is_directory(inst.Caminho("pdf")));
    EXPECT_TRUE(std::filesystem::is_directory(inst.Caminho("xml")));
}

}  // namespace
}  // namespace travio
