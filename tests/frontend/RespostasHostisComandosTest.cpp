#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Charset.h"
#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/SemBrancos.h"
#include "support/Simulador.h"

// Answers that TLS accepted and no authoriser would send, through every command that reads
// them: each ends with its reason in the outcome line, which stays bounded, and stores nothing.
namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kExemplo = teste::CaminhoExemploDeHoje();
const std::string kOutraChave = "43240312345678000195580010000099991482135765";

using teste::SemBrancos;

class RespostasHostisComandosTest : public ::testing::Test {
  protected:
    void Configurar(const teste::Simulador& sim) {
        inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) +
                                sim.SecaoWebService(10));
        inst.InstalarCertificado("emitente.pfx");
    }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    std::string Mensagem() const { return AnsiParaUtf8(Aparar(Resultado().substr(83, 100))); }
    std::string Protocolo() const { return Aparar(Resultado().substr(203, 18)); }
    bool ResultadoTem(const std::string& texto) const {
        return SemBrancos(Resultado()).find(SemBrancos(texto)) != std::string::npos;
    }
    bool Vazia(const std::string& pasta) const {
        return !fs::exists(inst.Caminho(pasta)) || fs::is_empty(inst.Caminho(pasta));
    }
    // A manifest of its own number, so that no run recovers what an earlier one left pending.
    std::string Manifesto(int numero) const {
        const std::string nome = "mdfe-" + std::to_string(numero) + ".txt";
        teste::GravarTudo(inst.Caminho(nome), Substituir(LerTudo(kExemplo), "|58|1|1523|",
                                                         "|58|1|" + std::to_string(numero) + "|"));
        return inst.Caminho(nome);
    }
    // Every line of the outcome file is bounded: the columns by their widths, the message by
    // its continuation lines.
    void ExigirLinhasLimitadas(const std::string& nome) const {
        const std::string texto = Resultado();
        EXPECT_LT(texto.size(), 2500u) << nome;
        for (std::size_t inicio = 0; inicio < texto.size();) {
            const std::size_t fim = texto.find("\r\n", inicio);
            ASSERT_NE(fim, std::string::npos) << nome;
            EXPECT_LE(fim - inicio, 400u) << nome << ": " << texto.substr(inicio, 400);
            inicio = fim + 2;
        }
    }

    Instalacao inst;
};

// The edits of the authorising answer (simctl misbehave --mode edit) and the reason each gives.
struct Edicao {
    std::string nome;
    std::string texto;  // PATTERN=>REPLACEMENT
    std::string vezes;  // the replacement repeated
    std::string razao;
};

const Edicao kEdicoesDeChaveEProtocolo[] = {
    {"outra chave", "<chMDFe>[0-9]{44}</chMDFe>=><chMDFe>" + kOutraChave + "</chMDFe>", "1",
     "eh de outra chave"},
    {"../ na chave", "<chMDFe>[0-9]{44}</chMDFe>=><chMDFe>../../../tmp/x</chMDFe>", "1",
     "eh de outra chave"},
    {"nProt 0", "<nProt>[0-9]+</nProt>=><nProt>0</nProt>", "1", "esperados 15 digitos"},
    {"nProt de 16 digitos", "<nProt>([0-9]+)</nProt>=><nProt>9943000000000001</nProt>", "1",
     "esperados 15 digitos"},
    {"nProt com sinal", "<nProt>[0-9]+</nProt>=><nProt>-94300000000001</nProt>", "1",
     "esperados 15 digitos"},
    {"nProt de 1 MB", "(?<=<nProt>)[0-9]+(?=</nProt>)=>9", "1000000", "esperados 15 digitos"},
};

TEST_F(RespostasHostisComandosTest, IssueStoresNothingAnAnswerCannotVouchFor) {
    std::vector<Edicao> casos(std::begin(kEdicoesDeChaveEProtocolo),
                              std::end(kEdicoesDeChaveEProtocolo));
    casos.push_back({"outro digVal",
                     "<digVal>[^<]*</digVal>=><digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal>", "1",
                     "outro conteudo"});
    teste::Simulador sim;
    Configurar(sim);
    int numero = 2000;
    for (const auto& caso : casos) {
        sim.Simctl({"misbehave", "--service", "reception", "--mode", "edit", "--text", caso.texto,
                    "--code", caso.vezes});
        inst.Executar({"/EMITIRMDF", Manifesto(++numero)});
        EXPECT_EQ(Mensagem().rfind("ERRO: ", 0), 0u) << caso.nome << ": " << Resultado();
        EXPECT_TRUE(ResultadoTem(caso.razao)) << caso.nome << ": " << Resultado();
        EXPECT_EQ(Protocolo(), "") << caso.nome;
        ExigirLinhasLimitadas(caso.nome);
        EXPECT_TRUE(Vazia("xml")) << caso.nome;
        EXPECT_TRUE(Vazia("pdf")) << caso.nome;
    }
    // Nesting beyond the bound, before the status and before the reception.
    for (const std::string servico : {"status", "reception"}) {
        sim.Simctl({"misbehave", "--service", servico, "--mode", "nested"});
        auto r = inst.Executar({"/EMITIRMDF", Manifesto(++numero)});
        EXPECT_EQ(r.status, 0) << servico << r.saida;
        EXPECT_EQ(Mensagem().rfind("ERRO: ", 0), 0u) << servico << ": " << Resultado();
        EXPECT_TRUE(ResultadoTem("aninhados")) << servico << Resultado();
        EXPECT_TRUE(Vazia("xml")) << servico;
    }
}

TEST_F(RespostasHostisComandosTest, IssueGivesTheReasonOfEveryStatusAnswerWithoutAStatus) {
    struct Caso {
        std::string modo;
        std::string razao;
    };
    const Caso casos[] = {
        {"fault", "Erro interno simulado"},
        {"noresult", "mdfeStatusServicoMDFResult"},
        {"empty", "resposta vazia"},
        {"truncate", "lida: "},
        {"doctype", "DOCTYPE"},
        {"nested", "aninhados"},
    };
    teste::Simulador sim;
    Configurar(sim);
    for (const auto& caso : casos) {
        sim.Simctl({"misbehave", "--service", "status", "--mode", caso.modo});
        inst.Executar({"/EMITIRMDF", kExemplo});
        const std::string esperado = "ERRO: Nao foi possivel fazer a consulta do servico: ";
        EXPECT_EQ(Mensagem().rfind(esperado, 0), 0u) << caso.modo << ": " << Resultado();
        EXPECT_TRUE(ResultadoTem(caso.razao)) << caso.modo << ": " << Resultado();
        EXPECT_TRUE(Vazia("xml")) << caso.modo;
    }
    EXPECT_EQ(sim.Simctl({"calls", "--service", "reception"}).find("reception"), std::string::npos);
}

TEST_F(RespostasHostisComandosTest, ConsultationShowsNoProtocolAnAnswerCannotVouchFor) {
    teste::Simulador sim;
    Configurar(sim);
    inst.Executar({"/EMITIRMDF", kExemplo});
    ASSERT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e") << Resultado();
    const std::string chave = Resultado().substr(38, 44);
    for (const auto& caso : kEdicoesDeChaveEProtocolo) {
        sim.Simctl({"misbehave", "--service", "consultation", "--mode", "edit", "--text",
                    caso.texto, "--code", caso.vezes});
        inst.Executar({"/CONSULTARMDFE", chave});
        EXPECT_TRUE(ResultadoTem(caso.razao)) << caso.nome << ": " << Resultado();
        EXPECT_EQ(Protocolo(), "") << caso.nome;
        ExigirLinhasLimitadas(caso.nome);
    }
    for (const std::string modo : {"nested", "doctype"}) {
        sim.Simctl({"misbehave", "--service", "consultation", "--mode", modo});
        auto r = inst.Executar({"/CONSULTARMDFE", chave});
        EXPECT_EQ(r.status, 0) << modo;
        EXPECT_EQ(Mensagem().rfind("0-", 0), 0u) << modo << ": " << Resultado();
        EXPECT_TRUE(ResultadoTem(modo == "nested" ? "aninhados" : "DOCTYPE"))
            << modo << ": " << Resultado();
    }
}

TEST_F(RespostasHostisComandosTest, EventStoresNothingAnAnswerCannotVouchFor) {
    std::vector<Edicao> casos(std::begin(kEdicoesDeChaveEProtocolo),
                              std::end(kEdicoesDeChaveEProtocolo));
    casos.push_back({"outro evento", "<tpEvento>110111</tpEvento>=><tpEvento>110112</tpEvento>",
                     "1", "eh de outro evento"});
    teste::Simulador sim;
    Configurar(sim);
    int numero = 3000;
    // Each answer is lost to the run, though the authority registered the event: each case
    // cancels a manifest of its own.
    for (const auto& caso : casos) {
        inst.Executar({"/EMITIRMDF", Manifesto(++numero)});
        ASSERT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e") << Resultado();
        const std::string chave = Resultado().substr(38, 44);
        const std::string protocolo = Protocolo();
        fs::remove_all(inst.Caminho("pdf"));
        const std::string processado = inst.Caminho("xml/" + chave + "-mdfe.xml");
        const std::string antes = LerTudo(processado);
        sim.Simctl({"misbehave", "--service", "event", "--mode", "edit", "--text", caso.texto,
                    "--code", caso.vezes});
        inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente"});
        EXPECT_TRUE(ResultadoTem(caso.razao)) << caso.nome << ": " << Resultado();
        EXPECT_EQ(Protocolo(), "") << caso.nome;
        ExigirLinhasLimitadas(caso.nome);
        EXPECT_EQ(LerTudo(processado), antes) << caso.nome;
        for (const auto& e : fs::recursive_directory_iterator(inst.Pasta())) {
            EXPECT_FALSE(e.path().filename().string().ends_with("-eventoCan.xml"))
                << caso.nome << ": " << e.path();
        }
        EXPECT_TRUE(Vazia("pdf")) << caso.nome;
    }
    // Nesting beyond the bound.
    inst.Executar({"/EMITIRMDF", Manifesto(++numero)});
    ASSERT_EQ(Mensagem(), "100-Autorizado o uso do MDF-e") << Resultado();
    sim.Simctl({"misbehave", "--service", "event", "--mode", "nested"});
    auto r = inst.Executar(
        {"/CANCELAR", Resultado().substr(38, 44), Protocolo(), "Carga desistida pelo cliente"});
    EXPECT_EQ(r.status, 0) << r.saida;
    EXPECT_TRUE(ResultadoTem("aninhados")) << Resultado();
    for (const auto& e : fs::recursive_directory_iterator(inst.Pasta())) {
        EXPECT_FALSE(e.path().filename().string().ends_with("-eventoCan.xml")) << e.path();
    }
}

}  // namespace
}  // namespace travio
