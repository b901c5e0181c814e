/*
 * Runs the installed program fifty times at once, each run on its own thread, sharing one
 * installation, its log and its output folders, while every run writes its own result file through
 * -AS. After all threads join, the test checks each result line, the count of log lines per
 * command, the schema validity of the stored records and that the PDFs can be read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kExemplo = teste::CaminhoExemploDeHoje();

// An outcome line as the layout has it: the stamp, then the command name in its column.
bool LinhaInteira(const std::string& linha, const std::string& comando) {
    return linha.size() >= 200 && linha[0] == '[' && linha[20] == ']' &&
           Aparar(linha.substr(22, 15)) == comando;
}

TEST(Carga, FiftyRunsOfEveryCommandShareOneResultFolderAndLog) {
    teste::Simulador sim;
    Instalacao inst;
    inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) + sim.SecaoWebService(30));
    inst.InstalarCertificado("emitente.pfx");
    // A first issue gives a key to consult and a processed record to print again; the key occupies
    // columns 38 to 81 of the result line.
    inst.Executar({"/EMITIRMDF", kExemplo});
    const std::string chave = LerTudo(inst.Caminho("resultado.txt")).substr(38, 44);
    const std::string processado = inst.Caminho("xml/" + chave + "-mdfe.xml");
    ASSERT_TRUE(fs::exists(processado)) << LerTudo(inst.Caminho("resultado.txt"));
    // The log is removed so that it holds only the fifty concurrent runs counted below.
    fs::remove(inst.Caminho("travio.log"));
    fs::create_directory(inst.Caminho("resultados"));

    struct Execucao {
        std::string comando;
        std::vector<std::string> argumentos;
    };
    std::vector<Execucao> execucoes;
    // i % 5 yields two issues, one status, one consultation and one print in each group of five,
    // so 20, 10, 10 and 10 runs in all, the counts checked on the log.
    for (int i = 0; i < 50; ++i) {
        switch (i % 5) {
            case 0:
            case 1: {
                const std::string txt = inst.Caminho("mdfe-" + std::to_string(i) + ".txt");
                // Each issue gets manifest number 8000 + i and numeric code 0, so no two of them
                // share a key.
                teste::GravarTudo(txt, Substituir(LerTudo(kExemplo), "|1523|48213576|",
                                                  "|" + std::to_string(8000 + i) + "|0|"));
                execucoes.push_back({"EMITIRMDF", {"/EMITIRMDF", txt}});
                break;
            }
            case 2:
                // Options begin after the first argument, which /STATUS does not use.
                execucoes.push_back({"STATUS", {"/STATUS", ""}});
                break;
            case 3:
                execucoes.push_back({"CONSULTAR", {"/CONSULTARMDFE", chave}});
                break;
            default:
                execucoes.push_back({"GERARDAMDFE", {"/GERARDAMDFE", processado}});
        }
    }
    std::vector<std::thread> processos;
    for (size_t i = 0; i < execucoes.size(); ++i) {
        // The lambda takes the run list and the installation by reference; both outlive the
        // threads because every thread is joined before the results are read.
        processos.emplace_back([&, i] {
            auto argumentos = execucoes[i].argumentos;
            argumentos.insert(argumentos.end(),
                              {"-AS", inst.Caminho("resultados/r" + std::to_string(i) + ".txt")});
            inst.Executar(argumentos);
        });
    }
    for (auto& p : processos) {
        p.join();
    }

    std::vector<std::string> chaves;
    for (size_t i = 0; i < execucoes.size(); ++i) {
        const std::string linha =
            LerTudo(inst.Caminho("resultados/r" + std::to_string(i) + ".txt"));
        // The command column holds CONSULTAR for /CONSULTARMDFE, hence the short name kept in each
        // run.
        ASSERT_TRUE(LinhaInteira(linha, execucoes[i].comando)) << i << ": " << linha;
        EXPECT_TRUE(linha.ends_with("\r\n")) << linha;
        const std::string mensagem = Aparar(linha.substr(83, 100));
        if (execucoes[i].comando == "EMITIRMDF") {
            EXPECT_EQ(mensagem, "100-Autorizado o uso do MDF-e") << linha;
            chaves.push_back(linha.substr(38, 44));
        } else if (execucoes[i].comando == "GERARDAMDFE") {
            EXPECT_EQ(mensagem, "OK -DAMDFe gerado com sucesso") << linha;
        } else {
            // A status answer counts as right when it starts with 107- and a consultation when it
            // starts with 100-.
            EXPECT_EQ(mensagem.substr(0, 4), execucoes[i].comando == "STATUS" ? "107-" : "100-")
                << linha;
        }
    }

    // One whole line per run in the shared log.
    std::istringstream log(LerTudo(inst.Caminho("travio.log")));
    std::map<std::string, int> porComando;
    int linhas = 0;
    for (std::string linha; std::getline(log, linha);) {
        ++linhas;
        // getline splits at the line feed, so each CR-LF line keeps its carriage return.
        ASSERT_TRUE(linha.ends_with("\r")) << linha;
        const std::string comando = Aparar(linha.substr(22, 15));
        EXPECT_TRUE(LinhaInteira(linha, comando)) << linha;
        ++porComando[comando];
    }
    EXPECT_EQ(linhas, 50);
    EXPECT_EQ(porComando["EMITIRMDF"], 20);
    EXPECT_EQ(porComando["STATUS"], 10);
    EXPECT_EQ(porComando["CONSULTAR"], 10);
    EXPECT_EQ(porComando["GERARDAMDFE"], 10);

    // Every stored file is whole: records valid against their schema, PDFs readable.
    for (const auto& c : chaves) {
        const auto validacao =
            teste::Executar({"xmllint", "--noout", "--schema",
                             std::string(TRAVIO_SCHEMAS_DIR) + "/procMDFe_v3.00.xsd",
                             inst.Caminho("xml/" + c + "-mdfe.xml")});
        EXPECT_EQ(validacao.status, 0) << validacao.saida;
    }
    for (const auto& e : fs::directory_iterator(inst.Caminho("pdf"))) {
        const auto texto = teste::Executar({"pdftotext", e.path().string(), "-"});
        EXPECT_EQ(texto.status, 0) << e.path() << texto.saida;
    }
    // There are twenty-one PDFs: the first issue's and one per concurrent issue. The ten reprints
    // of the first record write over its file instead of adding one.
    EXPECT_EQ(std::distance(fs::directory_iterator(inst.Caminho("pdf")), fs::directory_iterator()),
              21);
}

}  // namespace
}  // namespace travio
