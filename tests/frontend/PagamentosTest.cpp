/*
 * Drives the program against a simulated authority to check the two payment events, /PAGAMENTO and
 * /ALTERARPAGTO, from the payment file through to the signed, stored event. Each test configures
 * the installation and simulator, authorises a manifest and writes the payment file through
 * Arquivo. It then runs a command and reads the result line's fixed columns through the fixture
 * helpers. kPagamento and kAlteracao carry each event's command, file-name part, type code, schema
 * and detail element, so the same checks run over both.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Charset.h"
#include "platform/Texto.h"
#include "support/EventoArmazenado.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/Simulador.h"
#include "support/Xmllint.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

// Two groups: one paid at once through PIX, one in instalments to a bank branch. The first asks
// for the high-performance indicator, which the events do not carry.
const std::string kPagamentos =
    "INFMODAL.RODO.INFPAG|11222333000181||Transportes Rota Sul|1500.00|0||||1||||"
    "financeiro@rotasul.com.br\r\n"
    "INFMODAL.RODO.INFPAG.COMP|04|1400.00|Frete\r\n"
    "INFMODAL.RODO.INFPAG.COMP|01|100.00|\r\n"
    "INFMODAL.RODO.INFPAG|11144477735||Carlos Alberto Nunes|900,50|1|300.00|1|2||341|1234\r\n"
    "INFMODAL.RODO.INFPAG.COMP|99|900.50|Carga e descarga\r\n"
    "INFMODAL.RODO.INFPAG.INFPRAZO|1|2026-12-20|300.25\r\n"
    "INFMODAL.RODO.INFPAG.INFPRAZO|2|2027-01-20|300.25\r\n";

// All fields point at string literals, so copies of an Evento share the same pointers; Conteudo
// relies on that.
struct Evento {
    const char* comando;
    const char* nome;     // in the stored files' names
    const char* tipo;     // tpEvento
    const char* xsd;      // of the detail
    const char* detalhe;  // its element
};

const Evento kPagamento{"/PAGAMENTO", "Pagto", "110116", "evPagtoOperMDFe_v3.00.xsd",
                        "evPagtoOperMDFe"};
const Evento kAlteracao{"/ALTERARPAGTO", "AltPagto", "110118", "evAlteracaoPagtoServMDFe_v3.00.xsd",
                        "evAlteracaoPagtoServMDFe"};

class PagamentosTest : public ::testing::Test {
  protected:
    // Same setup as the inclusion tests; Salvar=S makes the program keep signed copies under
    // salvar/.
    void Configurar(const teste::Simulador& sim) {
        inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) +
                                sim.SecaoWebService(10) + "[Geral]\r\nSalvar=S\r\n");
        inst.InstalarCertificado("emitente.pfx");
    }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    // Fixed columns of the first result line: command 22–37, key 38–81, message 83–182, sixth
    // field 203–220.
    std::string Comando() const { return Aparar(Resultado().substr(22, 16)); }
    std::string Chave() const { return Resultado().substr(38, 44); }
    std::string Mensagem() const { return AnsiParaUtf8(Aparar(Resultado().substr(83, 100))); }
    std::string Coluna6() const { return Aparar(Resultado().substr(203, 18)); }
    // The whole message, however the line wraps it, without blanks.
    std::string MensagemSemBrancos() const {
        // Everything from column 83 to the end, so a message longer than its 100-column field is
        // kept whole.
        std::string texto = AnsiParaUtf8(Resultado().substr(83));
        std::erase_if(texto, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
        return texto;
    }

    std::pair<std::string, std::string> Autorizar(const teste::Simulador& sim,
                                                  int numero = 1523) const {
        // Number 1523 issues the sample as is; any other number writes a copy with that number and
        // 0 in place of "|1523|48213576|".
        std::string txt = teste::CaminhoExemploDeHoje();
        if (numero != 1523) {
            txt = inst.Caminho("mdfe-" + std::to_string(numero) + ".txt");
            teste::GravarTudo(txt,
                              Substituir(LerTudo(teste::CaminhoExemploDeHoje()), "|1523|48213576|",
                                         "|" + std::to_string(numero) + "|0|"));
        }
        auto r = inst.Executar({"/EMITIRMDF", txt});
        EXPECT_EQ(Mensagem().rfind("100-", 0), 0u) << Resultado() << r.saida << sim.Registro();
        return {Chave(), Coluna6()};
    }
    // Every call overwrites pagamento.txt and returns its path for the command line.
    std::string Arquivo(const std::string& conteudo) const {
        teste::GravarTudo(inst.Caminho("pagamento.txt"), conteudo);
        return inst.Caminho("pagamento.txt");
    }
    std::string Conteudo(const Evento& evento) const {
        // Only /PAGAMENTO gets the INFVIAGENS line; /ALTERARPAGTO gets the groups alone and
        // refuses INFVIAGENS as an unknown record. The test compares pointers, so it holds for
        // kPagamento and its copies.
        return evento.comando == kPagamento.comando ? "INFVIAGENS|3|2\r\n" + kPagamentos
                                                    : kPagamentos;
    }

    Instalacao inst;
};

TEST_F(PagamentosTest, EachPaymentEventIsRegisteredSignedAndStored) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    struct Caso {
        Evento evento;
        std::string protocoloDado;  // empty: from the stored record
        std::string viagens;        // what the detail starts with after nProt
    };
    // /PAGAMENTO passes an empty protocol so the stored record supplies it, and it expects
    // INFVIAGENS|3|2 padded to 00003 and 00002 right after nProt. /ALTERARPAGTO passes the
    // protocol and goes straight to infPag.
    const Caso casos[] = {
        {kPagamento, "",
         "<infViagens><qtdViagens>00003</qtdViagens><nroViagem>00002</nroViagem></infViagens>"
         "<infPag>"},
        {kAlteracao, protocolo, "<infPag>"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.evento.comando);
        inst.Executar(
            {caso.evento.comando, chave, caso.protocoloDado, Arquivo(Conteudo(caso.evento))});
        EXPECT_EQ(Comando(), std::string(caso.evento.comando).substr(1));
        EXPECT_EQ(Chave(), chave);
        EXPECT_EQ(Mensagem(), "135-Evento registrado e vinculado a MDF-e") << Resultado();
        const std::string evento = Coluna6();
        ASSERT_EQ(evento.size(), 15u) << Resultado();
        const std::string assinado = teste::ConferirEventoArmazenado(
            inst, chave, 1, caso.evento.nome, caso.evento.xsd, caso.evento.detalhe, evento);
        EXPECT_NE(assinado.find("<tpEvento>" + std::string(caso.evento.tipo) + "</tpEvento>"),
                  std::string::npos);
        EXPECT_NE(assinado.find("<nProt>" + protocolo + "</nProt>" + caso.viagens),
                  std::string::npos)
            << assinado;
        // The first group asks for the high-performance indicator, yet no event may carry it.
        EXPECT_EQ(assinado.find("indAltoDesemp"), std::string::npos) << assinado;
        // Fragments that show the conversions: 900,50 with a comma becomes 900.50, instalment 1
        // becomes 001, the PIX key goes in infBanc, and the second group's bank and branch close
        // its infPag.
        for (const std::string trecho :
             {"<infBanc><PIX>financeiro@rotasul.com.br</PIX></infBanc></infPag>",
              "<Comp><tpComp>01</tpComp><vComp>100.00</vComp></Comp><vContrato>1500.00",
              "<CPF>11144477735</CPF>",
              "<vContrato>900.50</vContrato><indPag>1</indPag><vAdiant>300.00</vAdiant>"
              "<indAntecipaAdiant>1</indAntecipaAdiant><infPrazo><nParcela>001</nParcela>",
              "<nParcela>002</nParcela><dVenc>2027-01-20</dVenc><vParcela>300.25</vParcela>"
              "</infPrazo><tpAntecip>2</tpAntecip><infBanc><codBanco>341</codBanco>"
              "<codAgencia>1234</codAgencia></infBanc>"}) {
            EXPECT_NE(assinado.find(trecho), std::string::npos) << trecho << "\n" << assinado;
        }
    }
    // Neither run consults the authority: the first takes the protocol from the stored record and
    // the second is given it.
    EXPECT_EQ(sim.Simctl({"calls"}).find("consultation"), std::string::npos);
    EXPECT_NE(LerTudo(inst.Caminho("travio.log")).find("ALTERARPAGTO"), std::string::npos);
}

TEST_F(PagamentosTest, TakenSequenceNumberMakesTheNextAttempt) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    // One 631 refusal takes sequence 1, so the payment must be stored at sequence 2.
    sim.Simctl({"misbehave", "--service", "event", "--mode", "stop", "--code", "631", "--count",
                "1", "--text", "Rejeicao: Duplicidade de evento"});
    inst.Executar({"/PAGAMENTO", chave, protocolo, Arquivo(Conteudo(kPagamento))});
    EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    ASSERT_EQ(Coluna6().size(), 15u) << Resultado();
    const std::string assinado = teste::ConferirEventoArmazenado(
        inst, chave, 2, kPagamento.nome, kPagamento.xsd, kPagamento.detalhe, Coluna6());
    EXPECT_NE(assinado.find("<nSeqEvento>2</nSeqEvento>"), std::string::npos);
}

// The run dies while the authority registers the payment; the rerun finds it registered and ends
// with its record, not with a second registration.
TEST_F(PagamentosTest, RunKilledDuringThePaymentEndsWithOneRegistration) {
    teste::Simulador sim({"--consult-events", "response"});
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    const std::vector<std::string> argumentos{"/PAGAMENTO", chave, protocolo,
                                              Arquivo(Conteudo(kPagamento))};
    // Counts type 110116, the type of kPagamento, in the simulator's state for the key; each match
    // is counted once.
    const auto registrados = [&sim, chave = chave] {
        const std::string estado = sim.Simctl({"show", chave});
        std::size_t n = 0;
        for (auto p = estado.find("\"110116\""); p != std::string::npos;
             p = estado.find("\"110116\"", p + 1)) {
            ++n;
        }
        return n;
    };
    // The 30-second delay outlasts the 4-second limit, so the run is stopped while the event call
    // is pending, after the simulator has registered it.
    sim.Simctl({"misbehave", "--service", "event", "--mode", "delay", "--seconds", "30"});
    const auto morta = inst.Executar(argumentos, {}, std::chrono::seconds(4));
    ASSERT_TRUE(morta.excedeuTempo) << morta.saida;
    ASSERT_EQ(registrados(), 1u);
    sim.Simctl({"clear"});

    // The rerun must finish with 135, reuse that registration and store it at sequence 1.
    inst.Executar(argumentos);
    EXPECT_EQ(Mensagem(), "135-Evento registrado e vinculado a MDF-e") << Resultado();
    const std::string evento = Coluna6();
    ASSERT_EQ(evento.size(), 15u) << Resultado();
    EXPECT_NE(sim.Simctl({"show", chave}).find(evento), std::string::npos);
    teste::ConferirEventoArmazenado(inst, chave, 1, kPagamento.nome, kPagamento.xsd,
                                    kPagamento.detalhe, evento);
    EXPECT_EQ(registrados(), 1u);
}

TEST_F(PagamentosTest, RefusalsKeepTheAuthoritysReason) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    // Manifest 7102 is closed first, so the payment on it meets the closed refusal.
    const auto [encerrada, protocoloEncerrada] = Autorizar(sim, 7102);
    inst.Executar(
        {"/ENCERRAR", encerrada, protocoloEncerrada, teste::DataDeHoje(), "43", "4314902"});
    ASSERT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    struct Caso {
        Evento evento;
        std::string chave;
        std::string protocolo;
        std::string mensagem;
    };
    // Each refusal must keep the authority's code and text and leave column 6 empty; the second
    // case passes a protocol other than the stored one.
    const Caso casos[] = {
        {kPagamento, encerrada, protocoloEncerrada,
         "609-Rejeição: MDF-e já está encerrado na base de dados da SEFAZ"},
        {kAlteracao, chave, "943260000000999",
         "222-Rejeição: Protocolo de Autorização de Uso difere do cadastrado"},
    };
    for (const Caso& caso : casos) {
        inst.Executar(
            {caso.evento.comando, caso.chave, caso.protocolo, Arquivo(Conteudo(caso.evento))});
        EXPECT_EQ(Mensagem(), caso.mensagem) << Resultado();
        EXPECT_EQ(Coluna6(), "") << Resultado();
    }
}

TEST_F(PagamentosTest, FaultsOfThePaymentFileNameTheValue) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    const std::string arquivo = inst.Caminho("pagamento.txt");
    // A minimal group line and one component line, combined below so that each case breaks a
    // single rule.
    const std::string grupo =
        "INFMODAL.RODO.INFPAG|11222333000181||Rota Sul|10.00|0||||||||pix1\r\n";
    const std::string comp = "INFMODAL.RODO.INFPAG.COMP|04|10.00|\r\n";
    struct Caso {
        const char* comando;
        std::string conteudo;
        std::string mensagem;
    };
    const Caso casos[] = {
        {"/PAGAMENTO", kPagamentos,
         "O arquivo de pagamento " + arquivo + " nao tem a linha INFVIAGENS"},
        {"/PAGAMENTO", "INFVIAGENS|123456|1\r\n" + kPagamentos,
         "Erro ao importar linha 1 do arquivo de pagamento: qtdViagens invalido: '123456'"},
        {"/PAGAMENTO", "INFVIAGENS|3|2a\r\n" + kPagamentos,
         "Erro ao importar linha 1 do arquivo de pagamento: nroViagem invalido: '2a'"},
        {"/PAGAMENTO", "INFVIAGENS|3|1\r\n" + grupo + comp + "infviagens|3|2\r\n",
         "Erro ao importar linha 4 do arquivo de pagamento: a linha INFVIAGENS aparece mais de "
         "uma vez"},
        {"/PAGAMENTO", "INFVIAGENS|3|1\r\n",
         "O arquivo de pagamento " + arquivo + " nao tem nenhuma linha INFMODAL.RODO.INFPAG"},
        {"/ALTERARPAGTO", grupo + comp + grupo,
         "O grupo de pagamento 2 do arquivo " + arquivo +
             " nao tem nenhuma linha INFMODAL.RODO.INFPAG.COMP"},
        {"/ALTERARPAGTO", comp + grupo,
         "Erro ao importar linha 1 do arquivo de pagamento: Nenhum grupo de pagamento (infPag) "
         "antes desta linha"},
        {"/ALTERARPAGTO",
         "INFMODAL.RODO.INFPAG|11222333000181||Rota Sul|10.00|0|||||||99999999000191|pix1\r\n" +
             comp,
         "Erro ao importar linha 1 do arquivo de pagamento: Dados bancários em mais de uma "
         "forma"},
        {"/ALTERARPAGTO", grupo + "INFMODAL.RODO.INFPAG.COMP|04|dez|\r\n",
         "Erro ao importar linha 2 do arquivo de pagamento: Erro ao converter campo #3 (vComp)"},
        {"/ALTERARPAGTO", "INFVIAGENS|3|2\r\n" + grupo + comp,
         "Erro ao importar linha 1 do arquivo de pagamento: registro desconhecido: 'INFVIAGENS'"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.conteudo);
        inst.Executar({caso.comando, chave, protocolo, Arquivo(caso.conteudo)});
        EXPECT_EQ(Comando(), std::string(caso.comando).substr(1));
        std::string esperado = caso.mensagem;
        std::erase_if(esperado, [](char c) { return c == ' '; });
        // Blanks and line breaks are removed from both sides, and the expected text is compared as
        // a prefix, because long messages wrap past the message field.
        EXPECT_EQ(MensagemSemBrancos().rfind(esperado, 0), 0u) << Resultado();
        EXPECT_EQ(Coluna6(), "") << Resultado();
    }
    // Every file is refused before the event service is called.
    EXPECT_EQ(sim.Simctl({"calls"}).find("event"), std::string::npos);
}

TEST_F(PagamentosTest, ArgumentFaultsStopOnTheConsole) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    std::string errada = chave;
    // Adds one to the last check digit modulo 10 ('9' becomes '0'), so the key always fails its
    // check.
    errada[43] = static_cast<char>('0' + (errada[43] - '0' + 1) % 10);
    const std::string arquivo = Arquivo(Conteudo(kPagamento));
    struct Caso {
        std::vector<std::string> argumentos;
        std::string mensagem;
    };
    const Caso casos[] = {
        {{"/PAGAMENTO", errada, protocolo, arquivo},
         "Chave de acesso com digito verificador invalido: " + errada},
        {{"/ALTERARPAGTO", chave, "12x", arquivo}, "Protocolo informado incorretamente: 12x"},
    };
    // Argument faults must print [ERRO], write no resultado.txt and leave the simulator's calls
    // unchanged from this snapshot.
    const std::string chamadas = sim.Simctl({"calls"});
    for (const Caso& caso : casos) {
        fs::remove(inst.Caminho("resultado.txt"));
        const auto r = inst.Executar(caso.argumentos);
        EXPECT_NE(r.saida.find("[ERRO]: " + caso.mensagem), std::string::npos)
            << caso.argumentos[0] << ": " << r.saida;
        EXPECT_FALSE(fs::exists(inst.Caminho("resultado.txt"))) << caso.argumentos[0];
    }
    EXPECT_EQ(sim.Simctl({"calls"}), chamadas);
}

}  // namespace
}  // namespace travio
