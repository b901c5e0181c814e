#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/Texto.h"
#include "support/Instalacao.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kExemplo = std::string(TRAVIO_SOURCE_DIR) + "/examples/manifesto-rodoviario.txt";

// Issues with random numeric codes against the simulator: a run sent again draws another key.
class RecuperacaoTest : public ::testing::Test {
  protected:
    void Configurar(const teste::Simulador& sim, const std::string& extras = "") {
        inst.GravarConfiguracao(
            Instalacao::ConfiguracaoBasica(inst.Pasta()) +
            "[WebService]\r\nUF=RS\r\nAmbiente=2\r\nEnderecoHomologacao=" + sim.Endereco() +
            "\r\nCACertificados=" + teste::PastaCertificadosTeste() + "/ca.pem\r\nTimeOut=5\r\n" +
            extras);
        inst.InstalarCertificado("emitente.pfx");
    }
    // The example under another number, with a random numeric code.
    std::string Manifesto(int numero) const {
        const std::string nome = inst.Caminho("mdfe-" + std::to_string(numero) + ".txt");
        teste::GravarTudo(nome, Substituir(LerTudo(kExemplo), "|1523|48213576|",
                                           "|" + std::to_string(numero) + "|0|"));
        return nome;
    }
    static std::string Resultado(const std::string& arquivo) { return LerTudo(arquivo); }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    static std::string Chave(const std::string& linha) { return linha.substr(38, 44); }
    static std::string Mensagem(const std::string& linha) { return Aparar(linha.substr(83, 100)); }
    static std::string Protocolo(const std::string& linha) { return Aparar(linha.substr(203, 18)); }

    bool SemPendentes() const {
        const auto pasta = inst.Caminho("salvar/pendentes");
        if (!fs::exists(pasta)) {
            return true;
        }
        for (const auto& e : fs::directory_iterator(pasta)) {
            if (e.path().extension() == ".xml") {
                return false;
            }
        }
        return true;
    }
    // The processed record holds the protocol and the digest the simulator keeps for the key.
    void ExigirProcessadoDaAutoridade(const teste::Simulador& sim, const std::string& chave) const {
        const std::string processado = LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml"));
        const std::string estado = sim.Simctl({"show", chave});
        const auto campo = [&](const std::string& nome) {
            const auto inicio = estado.find("\"" + nome + "\": \"");
            const auto valor = inicio + nome.size() + 5;
            return estado.substr(valor, estado.find('"', valor) - valor);
        };
        EXPECT_NE(processado.find("<nProt>" + campo("nprot") + "</nProt>"), std::string::npos)
            << estado;
        EXPECT_NE(processado.find("<DigestValue>" + campo("digval") + "</DigestValue>"),
                  std::string::npos)
            << estado;
    }

    Instalacao inst;
};

TEST_F(RecuperacaoTest, AnswerLostAfterTheAuthorisationIsRecoveredByTheNextRun) {
    // Each way of losing the answer of a reception the authority carried out.
    const std::vector<std::vector<std::string>> perdas{
        {"--mode", "drop", "--process", "yes"},
        {"--mode", "empty"},
        {"--mode", "truncate"},
        {"--mode", "delay", "--seconds", "8"},  // beyond the time-out of 5 s
    };
    teste::Simulador sim;
    Configurar(sim);
    int numero = 7001;
    for (const auto& perda : perdas) {
        SCOPED_TRACE(perda[1]);
        const std::string txt = Manifesto(numero++);
        std::vector<std::string> regra{"misbehave", "--service", "reception"};
        regra.insert(regra.end(), perda.begin(), perda.end());
        sim.Simctl(regra);
        inst.Executar({"/EMITIRMDF", txt});
        const std::string perdida = Chave(Resultado());
        EXPECT_EQ(Aparar(Resultado().substr(83)).rfind("ERRO: WebService Recepcao Lote", 0), 0u)
            << Resultado();
        EXPECT_FALSE(fs::exists(inst.Caminho("xml/" + perdida + "-mdfe.xml")));
        EXPECT_FALSE(SemPendentes());
        EXPECT_NE(sim.Simctl({"show", perdida}).find("\"cstat\": 100"), std::string::npos);

        inst.Executar({"/EMITIRMDF", txt});
        const std::string linha = Resultado();
        EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
        EXPECT_EQ(Chave(linha), perdida) << linha;
        ExigirProcessadoDaAutoridade(sim, perdida);
        EXPECT_TRUE(fs::exists(inst.Caminho("pdf/" + perdida + ".pdf")));
        EXPECT_TRUE(SemPendentes());
    }
    // Every lost answer was recovered under its own key: no number was offered a second key.
    const std::string chamadas = sim.Simctl({"calls", "--service", "reception"});
    EXPECT_EQ(chamadas.find("\t539\t"), std::string::npos) << chamadas;
}

TEST_F(RecuperacaoTest, PendingManifestTheAuthorityNeverGotGivesWayToANewKey) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string txt = Manifesto(7002);
    // The reception never answers within the time-out and never registers the manifest.
    sim.Simctl({"misbehave", "--service", "reception", "--mode", "drop"});
    inst.Executar({"/EMITIRMDF", txt});
    const std::string pendente = Chave(Resultado());
    EXPECT_FALSE(SemPendentes());

    inst.Executar({"/EMITIRMDF", txt});
    const std::string linha = Resultado();
    EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
    EXPECT_NE(Chave(linha), pendente);
    EXPECT_NE(sim.Simctl({"calls", "--service", "consultation"}).find("217"), std::string::npos);
    ExigirProcessadoDaAutoridade(sim, Chave(linha));
    EXPECT_TRUE(SemPendentes());
}

TEST_F(RecuperacaoTest, NumberHeldByAnotherKeyOfOursIsThatManifest) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string txt = Manifesto(7003);
    inst.Executar({"/EMITIRMDF", txt});
    const std::string primeira = Chave(Resultado());
    const std::string protocolo = Protocolo(Resultado());
    ASSERT_EQ(Mensagem(Resultado()), "100-Autorizado o uso do MDF-e") << Resultado();

    // The same description again draws another key: the authority names the first one, which
    // this installation stored.
    inst.Executar({"/EMITIRMDF", txt});
    EXPECT_EQ(Mensagem(Resultado()), "100-Autorizado o uso do MDF-e") << Resultado();
    EXPECT_EQ(Chave(Resultado()), primeira);
    EXPECT_EQ(Protocolo(Resultado()), protocolo);
    EXPECT_NE(sim.Simctl({"calls", "--service", "reception"}).find("\t539\t"), std::string::npos);
    ExigirProcessadoDaAutoridade(sim, primeira);

    // Without any file of that key here, the authority's reason is the outcome.
    fs::remove_all(inst.Caminho("xml"));
    fs::remove_all(inst.Caminho("salvar"));
    fs::remove_all(inst.Caminho("pdf"));
    inst.Executar({"/EMITIRMDF", txt});
    const std::string linha = Resultado();
    const std::string mensagem = Aparar(linha.substr(83));
    EXPECT_EQ(mensagem.rfind("ERRO: Rejei", 0), 0u) << linha;
    std::string corrida = linha;
    std::erase_if(corrida, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    EXPECT_NE(corrida.find("[chMDFe:" + primeira + "]"), std::string::npos) << linha;
    EXPECT_FALSE(fs::exists(inst.Caminho("xml")) && !fs::is_empty(inst.Caminho("xml")));
    EXPECT_TRUE(SemPendentes());
}

TEST_F(RecuperacaoTest, KeyAuthorisedWithAnotherContentIsNeverStoredWithThisOne) {
    teste::Simulador sim;
    Configurar(sim);
    inst.Executar({"/EMITIRMDF", kExemplo});
    const std::string chave = Chave(Resultado());
    ASSERT_EQ(Mensagem(Resultado()), "100-Autorizado o uso do MDF-e") << Resultado();
    const std::string processado = LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml"));

    // The same key (a fixed numeric code) with another content: the authority holds the first.
    const std::string txt = inst.Caminho("alterado.txt");
    teste::GravarTudo(txt, Substituir(LerTudo(kExemplo), "|Travio 3.1|", "|Travio 3.2|"));
    inst.Executar({"/EMITIRMDF", txt});
    std::string linha = Resultado();
    std::erase_if(linha, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    EXPECT_EQ(Chave(Resultado()), chave);
    EXPECT_NE(linha.find("ERRO:Achave" + chave + "j"), std::string::npos) << Resultado();
    EXPECT_NE(linha.find("foiautorizadacomoutroconte"), std::string::npos) << Resultado();
    EXPECT_EQ(LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml")), processado);
    EXPECT_TRUE(SemPendentes());

    // The same content again is the authorised manifest, its record now with the digest.
    inst.Executar({"/EMITIRMDF", kExemplo});
    EXPECT_EQ(Mensagem(Resultado()), "100-Autorizado o uso do MDF-e") << Resultado();
    ExigirProcessadoDaAutoridade(sim, chave);
}

TEST_F(RecuperacaoTest, TwoRunsOfOneManifestEndInOneAuthorisation) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string txt = Manifesto(7004);
    std::vector<std::string> linhas(2);
    std::vector<std::thread> execucoes;
    for (size_t i = 0; i < linhas.size(); ++i) {
        execucoes.emplace_back([&, i] {
            const std::string resultado = inst.Caminho("r" + std::to_string(i) + ".txt");
            inst.Executar({"/EMITIRMDF", txt, "-AS", resultado});
            linhas[i] = LerTudo(resultado);
        });
    }
    for (auto& t : execucoes) {
        t.join();
    }
    for (const auto& linha : linhas) {
        EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
    }
    EXPECT_EQ(Chave(linhas[0]), Chave(linhas[1]));
    EXPECT_EQ(Protocolo(linhas[0]), Protocolo(linhas[1]));
    ExigirProcessadoDaAutoridade(sim, Chave(linhas[0]));
    // Every reception but the authorising one was refused or recovered.
    const std::string chamadas = sim.Simctl({"calls", "--service", "reception"});
    size_t autorizacoes = 0;
    for (size_t p = chamadas.find("\t100\t"); p != std::string::npos;
         p = chamadas.find("\t100\t", p + 1)) {
        ++autorizacoes;
    }
    EXPECT_EQ(autorizacoes, 1u) << chamadas;
}

TEST_F(RecuperacaoTest, TwentyManifestsAtOnceLeaveTwentyWholeRecordsAndLogLines) {
    teste::Simulador sim;
    Configurar(sim);
    constexpr int kQuantidade = 20;
    std::vector<std::string> linhas(kQuantidade);
    std::vector<std::thread> execucoes;
    for (int i = 0; i < kQuantidade; ++i) {
        execucoes.emplace_back([&, i] {
            const std::string txt = Manifesto(7100 + i);
            const std::string resultado = inst.Caminho("r" + std::to_string(i) + ".txt");
            inst.Executar({"/EMITIRMDF", txt, "-AS", resultado});
            linhas[static_cast<size_t>(i)] = LerTudo(resultado);
        });
    }
    for (auto& t : execucoes) {
        t.join();
    }
    std::set<std::string> chaves;
    for (const auto& linha : linhas) {
        ASSERT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
        chaves.insert(Chave(linha));
        const auto validacao =
            teste::Executar({"xmllint", "--noout", "--schema",
                             std::string(TRAVIO_SCHEMAS_DIR) + "/procMDFe_v3.00.xsd",
                             inst.Caminho("xml/" + Chave(linha) + "-mdfe.xml")});
        EXPECT_EQ(validacao.status, 0) << validacao.saida;
    }
    EXPECT_EQ(chaves.size(), static_cast<size_t>(kQuantidade));
    const std::string log = LerTudo(inst.Caminho("travio.log"));
    size_t inteiras = 0;
    for (const auto& linha : linhas) {
        const std::string semFim = linha.substr(0, linha.find("\r\n"));
        inteiras += log.find(semFim.substr(20)) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(inteiras, static_cast<size_t>(kQuantidade)) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kQuantidade) << log;
}

}  // namespace
}  // namespace travio
