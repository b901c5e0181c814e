#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Charset.h"
#include "platform/Texto.h"
#include "support/EventoArmazenado.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/ServidorSmtp.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kExemplo = teste::CaminhoExemploDeHoje();

std::string SemBrancos(std::string texto) {
    std::erase_if(texto, [](char c) { return c == ' '; });
    return texto;
}

class EventosTest : public ::testing::Test {
  protected:
    void Configurar(const teste::Simulador& sim, const std::string& codCidade = "4314902",
                    const std::string& extras = "", const std::string& log = "travio.log") {
        inst.GravarConfiguracao(
            Substituir(Substituir(Instalacao::ConfiguracaoBasica(inst.Pasta()), "CodCidade=4314902",
                                  "CodCidade=" + codCidade),
                       "ArquivoLOG=" + inst.Pasta() + "travio.log",
                       "ArquivoLOG=" + inst.Pasta() + log) +
            sim.SecaoWebService(10) + "[Geral]\r\nSalvar=S\r\n" + extras);
        inst.InstalarCertificado("emitente.pfx");
    }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    std::string Comando() const { return Aparar(Resultado().substr(22, 16)); }
    std::string Chave() const { return Resultado().substr(38, 44); }
    std::string Mensagem() const { return AnsiParaUtf8(Aparar(Resultado().substr(83, 100))); }
    std::string Coluna6() const { return Aparar(Resultado().substr(203, 18)); }

    // The example issued and authorised; its key and protocol.
    std::pair<std::string, std::string> Autorizar(const teste::Simulador& sim) const {
        auto r = inst.Executar({"/EMITIRMDF", kExemplo});
        EXPECT_EQ(Mensagem().rfind("100-", 0), 0u) << Resultado() << r.saida << sim.Registro();
        return {Chave(), Coluna6()};
    }

    Instalacao inst;
};

TEST_F(EventosTest, CancellationIsRegisteredStoredVerifiedAndRendered) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    auto r = inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida & <refeita>"});
    EXPECT_EQ(Comando(), "CANCELAR");
    EXPECT_EQ(Chave(), chave);
    EXPECT_EQ(Mensagem().rfind("135-Evento registrado", 0), 0u) << Resultado() << r.saida;
    const std::string evento = Coluna6();
    ASSERT_EQ(evento.size(), 15u) << Resultado();
    EXPECT_NE(sim.Simctl({"show", chave}).find(evento), std::string::npos);

    // The signed request: the event's schemas and its signature.
    const std::string assinado = inst.Caminho("salvar/" + chave + "-1-Can.xml");
    ASSERT_TRUE(fs::exists(assinado));
    EXPECT_EQ(teste::ValidarArquivoComXmllint("eventoMDFe_v3.00.xsd", assinado).status, 0)
        << teste::ValidarArquivoComXmllint("eventoMDFe_v3.00.xsd", assinado).saida;
    const auto detalhe = teste::ValidarArquivoComXmllint(
        "evCancMDFe_v3.00.xsd",
        teste::ExtrairElemento(LerTudo(assinado), "evCancMDFe", inst.Caminho("det.xml")));
    EXPECT_EQ(detalhe.status, 0) << detalhe.saida;
    EXPECT_NE(LerTudo(assinado).find("<xJust>Carga desistida &amp; &lt;refeita&gt;</xJust>"),
              std::string::npos)
        << LerTudo(assinado);
    EXPECT_EQ(teste::VerificarEventoComXmlsec(assinado).status, 0)
        << teste::VerificarEventoComXmlsec(assinado).saida;

    // The event record: the published schema, the signature kept whole.
    const std::string processado = inst.Caminho("xml/" + evento + "_v01.00-eventoCan.xml");
    ASSERT_TRUE(fs::exists(processado));
    EXPECT_EQ(teste::ValidarArquivoComXmllint("procEventoMDFe_v3.00.xsd", processado).status, 0)
        << teste::ValidarArquivoComXmllint("procEventoMDFe_v3.00.xsd", processado).saida
        << LerTudo(processado);
    EXPECT_EQ(teste::VerificarEventoComXmlsec(processado).status, 0)
        << teste::VerificarEventoComXmlsec(processado).saida;

    // The DAMDFE again, with the cancellation.
    const auto texto =
        teste::Executar({"pdftotext", "-layout", inst.Caminho("pdf/" + chave + ".pdf"), "-"});
    EXPECT_NE(texto.saida.find("MDF-e Cancelado. Nro protocolo: " + evento), std::string::npos)
        << texto.saida;

    // A second cancellation: the authority already shows it cancelled.
    inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente"});
    EXPECT_EQ(Mensagem(), "135-MDF-e jah encontrava-se cancelado") << Resultado();
    EXPECT_EQ(Coluna6(), "");
}

TEST_F(EventosTest, TakenSequenceNumbersMakeTheNextAttempt) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    sim.Simctl({"misbehave", "--service", "event", "--mode", "stop", "--code", "631", "--count",
                "3", "--text", "Rejeicao: Duplicidade de evento"});
    inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente"});
    EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    ASSERT_EQ(Coluna6().size(), 15u) << Resultado();
    EXPECT_TRUE(fs::exists(inst.Caminho("salvar/" + chave + "-4-Can.xml")));
    EXPECT_NE(LerTudo(inst.Caminho("xml/" + Coluna6() + "_v01.00-eventoCan.xml"))
                  .find("<nSeqEvento>4</nSeqEvento>"),
              std::string::npos);
}

TEST_F(EventosTest, RefusedCancellationsKeepTheAuthoritysReason) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    sim.Simctl({"backdate", chave, "--hours", "25"});
    inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente"});
    EXPECT_EQ(Mensagem().rfind("220-", 0), 0u) << Resultado();
    EXPECT_EQ(Coluna6(), "");

    // The wrong protocol: refused, and the consultation shows it is still authorised.
    inst.Executar({"/CANCELAR", chave, "943260000000999", "Carga desistida pelo cliente"});
    EXPECT_EQ(Mensagem().rfind("222-", 0), 0u) << Resultado();
    EXPECT_FALSE(fs::exists(inst.Caminho("xml")) &&
                 fs::directory_iterator(inst.Caminho("xml")) != fs::directory_iterator() &&
                 std::any_of(fs::directory_iterator(inst.Caminho("xml")), fs::directory_iterator(),
                             [](const fs::directory_entry& e) {
                                 return e.path().string().find("evento") != std::string::npos;
                             }));
}

TEST_F(EventosTest, ArgumentsThatDoNotConvertStopOnTheConsole) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string chave = "43240312345678000195580010000015231482135769";
    struct Caso {
        std::vector<std::string> argumentos;
        std::string mensagem;
    };
    const Caso casos[] = {
        {{"/CANCELAR", chave, "abc", "Carga desistida pelo cliente"},
         "[ERRO]: Protocolo informado incorretamente: abc"},
        {{"/ENCERRAR", chave, "12x", teste::DataDeHoje(), "43", "4314902"},
         "[ERRO]: Protocolo informado incorretamente: 12x"},
        {{"/ENCERRAR", chave, "943260000000001", "32/13/2026", "43", "4314902"},
         "[ERRO]: Data de Encerramento informada incorretamente: 32/13/2026"},
        // A key of 43 digits stops before anything is built.
        {{"/CANCELAR", chave.substr(0, 43), "943260000000001", "Carga desistida pelo cliente"},
         "[ERRO]: Chave de acesso informada incorretamente: " + chave.substr(0, 43)},
    };
    for (const auto& caso : casos) {
        auto r = inst.Executar(caso.argumentos);
        EXPECT_NE(r.saida.find(caso.mensagem), std::string::npos) << r.saida;
        EXPECT_FALSE(fs::exists(inst.Caminho("resultado.txt")));
    }
    EXPECT_EQ(sim.Simctl({"calls"}).find("event"), std::string::npos);
}

TEST_F(EventosTest, ClosingIsRegisteredAndStored) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    inst.Executar({"/ENCERRAR", chave, protocolo, teste::DataDeHoje(), "43", "4314902"});
    EXPECT_EQ(Comando(), "ENCERRAR");
    EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    const std::string evento = Coluna6();
    ASSERT_EQ(evento.size(), 15u) << Resultado();
    const std::string assinado = inst.Caminho("salvar/" + chave + "-1-Enc.xml");
    EXPECT_EQ(teste::ValidarArquivoComXmllint(
                  "evEncMDFe_v3.00.xsd",
                  teste::ExtrairElemento(LerTudo(assinado), "evEncMDFe", inst.Caminho("det.xml")))
                  .status,
              0);
    EXPECT_NE(
        LerTudo(assinado).find("<dtEnc>" + teste::DataDeHoje("%Y-%m-%d") + "</dtEnc><cUF>43</cUF>"),
        std::string::npos);
    const std::string processado = inst.Caminho("xml/" + evento + "_v01.00-eventoEnc.xml");
    EXPECT_EQ(teste::ValidarArquivoComXmllint("procEventoMDFe_v3.00.xsd", processado).status, 0)
        << teste::ValidarArquivoComXmllint("procEventoMDFe_v3.00.xsd", processado).saida;
    EXPECT_EQ(teste::VerificarEventoComXmlsec(processado).status, 0);
    EXPECT_NE(sim.Simctl({"show", chave}).find("132"), std::string::npos);

    inst.Executar({"/ENCERRAR", chave, protocolo, teste::DataDeHoje(), "43", "4314902"});
    EXPECT_EQ(Mensagem(), "132-MDF-e jah encontrava-se encerrado") << Resultado();

    // Closed manifests are no longer cancelled.
    inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente"});
    EXPECT_EQ(Mensagem(), "132-MDF-e jah encontra-se encerrado") << Resultado();
}

TEST_F(EventosTest, ClosingCodesThatDoNotConvertNameTheirArgument) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string chave = "43240312345678000195580010000015231482135769";
    inst.Executar({"/ENCERRAR", chave, "943260000000001", teste::DataDeHoje(), "RS", "4314902"});
    EXPECT_EQ(Mensagem(),
              std::string(
                  "Codigo da UF de encerramento (argumento 5): 'RS' não é um valor inteiro válido"))
        << Resultado();
    inst.Executar({"/ENCERRAR", chave, "943260000000001", teste::DataDeHoje(), "43", ""});
    EXPECT_EQ(
        Mensagem(),
        std::string("Codigo do municipio de encerramento (argumento 6): '' não é um valor inteiro "
                    "válido"))
        << Resultado();
    EXPECT_EQ(sim.Simctl({"calls"}).find("event"), std::string::npos);
}

// A record already stored under the event protocol's name is kept, still as an .xml file.
TEST_F(EventosTest, EarlierRecordOfTheSameProtocolKeepsItsExtension) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    // The simulator numbers its protocols in sequence: the cancellation takes the next one.
    const std::string proximo = std::to_string(std::stoll(protocolo) + 1);
    const std::string nome = proximo + "_v01.00-eventoCan";
    teste::GravarTudo(inst.Caminho("xml/" + nome + ".xml"), "registro anterior");
    inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente"});
    ASSERT_EQ(Coluna6(), proximo) << Resultado();
    std::vector<std::string> anteriores;
    for (const auto& entrada : fs::directory_iterator(inst.Caminho("xml"))) {
        const std::string arquivo = entrada.path().filename().string();
        if (arquivo.rfind(nome + "-", 0) == 0) {
            anteriores.push_back(arquivo);
        }
    }
    ASSERT_EQ(anteriores.size(), 1u);
    EXPECT_EQ(anteriores[0].size(), nome.size() + 1 + 6 + 4) << anteriores[0];
    EXPECT_TRUE(anteriores[0].ends_with(".xml")) << anteriores[0];
    EXPECT_EQ(LerTudo(inst.Caminho("xml/" + anteriores[0])), "registro anterior");
    EXPECT_NE(LerTudo(inst.Caminho("xml/" + nome + ".xml")).find("procEventoMDFe"),
              std::string::npos);
}

TEST_F(EventosTest, IssuerMunicipalityMustNameTheKeysState) {
    const std::string chave = "43240312345678000195580010000015231482135769";
    struct Caso {
        std::string codCidade;
        std::string mensagem;
    };
    const Caso casos[] = {
        {"X314902", "ERR: Codigo da cidade do emitente informada incorretamente no ini: X314902"},
        {"", "ERR: Codigo da cidade do emitente informada incorretamente no ini:"},
        {"3550308", "ERR: Codigo da cidade do emitente no ini (3550308) eh de outro estado"},
    };
    teste::Simulador sim;
    for (const auto& caso : casos) {
        Configurar(sim, caso.codCidade);
        inst.Executar(
            {"/ENCERRAR", chave, "943260000000001", teste::DataDeHoje(), "43", "4314902"});
        EXPECT_EQ(Mensagem().rfind(caso.mensagem, 0), 0u) << Resultado();
    }
    EXPECT_EQ(sim.Simctl({"calls"}).find("event"), std::string::npos);
}

TEST_F(EventosTest, FailedSendsGiveTheirReason) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    const std::string falha = "WebService mdfeRecepcaoEvento Invativo ou Inoperante. Tente";
    for (const std::string modo : {"html", "drop", "fault"}) {
        sim.Simctl({"misbehave", "--service", "event", "--mode", modo, "--count", "1"});
        inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente"});
        EXPECT_EQ(Mensagem().rfind(falha, 0), 0u) << modo << ": " << Resultado();
        EXPECT_EQ(Coluna6(), "") << modo;
    }
    // Another shape of the answer reads as the plain one.
    sim.Simctl({"misbehave", "--service", "event", "--mode", "escaped", "--count", "1"});
    inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente"});
    EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    EXPECT_EQ(Coluna6().size(), 15u) << Resultado();

    sim.Simctl({"misbehave", "--service", "event", "--mode", "noresult", "--count", "1"});
    inst.Executar({"/ENCERRAR", chave, protocolo, teste::DataDeHoje(), "43", "4314902"});
    EXPECT_EQ(Mensagem().rfind(falha, 0), 0u) << Resultado();
    EXPECT_NE(Resultado().find("retEventoMDFe"), std::string::npos) << Resultado();
}

TEST_F(EventosTest, EventWhoseAnswerWasLostIsConcludedFromTheConsultation) {
    struct Caso {
        std::string nome;
        std::vector<std::string> argumentos;  // after the key and the protocol
        std::string mensagem;
        std::string sufixo;
    };
    const Caso casos[] = {
        {"cancelamento",
         {"Carga desistida pelo cliente"},
         "135-MDF-e jah encontrava-se cancelado",
         "-eventoCan.xml"},
        {"encerramento",
         {teste::DataDeHoje(), "43", "4314902"},
         "132-MDF-e jah encontrava-se encerrado",
         "-eventoEnc.xml"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The consultation lists each event whole, signed event and registration, as the
        // authority's does.
        teste::Simulador sim({"--consult-events", "full"});
        Configurar(sim);
        for (const std::string pasta : {"xml", "pdf", "salvar"}) {
            fs::remove_all(inst.Caminho(pasta));
        }
        const auto [chave, protocolo] = Autorizar(sim);
        std::vector<std::string> comando{
            caso.sufixo == "-eventoCan.xml" ? "/CANCELAR" : "/ENCERRAR", chave, protocolo};
        comando.insert(comando.end(), caso.argumentos.begin(), caso.argumentos.end());
        sim.Simctl({"misbehave", "--service", "event", "--mode", "drop", "--process", "yes"});
        inst.Executar(comando);
        ASSERT_EQ(Mensagem().rfind("WebService mdfeRecepcaoEvento", 0), 0u) << Resultado();
        EXPECT_EQ(Coluna6(), "");

        inst.Executar(comando);
        EXPECT_EQ(Mensagem(), caso.mensagem) << Resultado();
        const std::string evento = Coluna6();
        ASSERT_EQ(evento.size(), 15u) << Resultado();
        EXPECT_NE(sim.Simctl({"show", chave}).find(evento), std::string::npos);
        const std::string processado = inst.Caminho("xml/" + evento + "_v01.00" + caso.sufixo);
        ASSERT_TRUE(fs::exists(processado));
        EXPECT_EQ(teste::ValidarArquivoComXmllint("procEventoMDFe_v3.00.xsd", processado).status, 0)
            << teste::ValidarArquivoComXmllint("procEventoMDFe_v3.00.xsd", processado).saida
            << LerTudo(processado);
        EXPECT_EQ(teste::VerificarEventoComXmlsec(processado).status, 0)
            << teste::VerificarEventoComXmlsec(processado).saida;
        if (caso.sufixo == "-eventoCan.xml") {
            const auto texto = teste::Executar(
                {"pdftotext", "-layout", inst.Caminho("pdf/" + chave + ".pdf"), "-"});
            EXPECT_NE(texto.saida.find("MDF-e Cancelado. Nro protocolo: " + evento),
                      std::string::npos)
                << texto.saida;
        }
    }
}

TEST_F(EventosTest, RegistrationStandsWhenTheLogCannotBeWritten) {
    teste::Simulador sim;
    Configurar(sim, "4314902", "", "falta/mais/travio.log");
    const auto [chave, protocolo] = Autorizar(sim);
    const auto r = inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente"});
    EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    EXPECT_EQ(Coluna6().size(), 15u) << Resultado();
    std::string corrida = Resultado();
    std::erase_if(corrida, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    EXPECT_NE(corrida.find("Aviso:Erroaocriaroarquivo:" + SemBrancos(inst.Pasta()) +
                           "falta/mais/travio.log"),
              std::string::npos)
        << Resultado();
    EXPECT_NE(r.saida.find("Aviso: Erro ao criar o arquivo: "), std::string::npos) << r.saida;
}

TEST_F(EventosTest, CancellationThatStopsBeforeTheSendShowsNoProtocol) {
    teste::Simulador sim;
    struct Caso {
        std::string nome;
        std::string chave;
        bool certificado;
    };
    const Caso casos[] = {
        {"sem certificado", "43240312345678000195580010000015231482135769", false},
    };
    for (const Caso& caso : casos) {
        Configurar(sim);
        if (!caso.certificado) {
            fs::remove(inst.Caminho("Certificados/emitente.pfx"));
        }
        inst.Executar({"/CANCELAR", caso.chave, "943260000000001", "Carga desistida pelo cliente"});
        EXPECT_EQ(Comando(), "CANCELAR") << caso.nome;
        EXPECT_NE(Mensagem(), "") << caso.nome;
        EXPECT_EQ(Coluna6(), "") << caso.nome << ": " << Resultado();
    }
    EXPECT_EQ(sim.Simctl({"calls"}).find("event"), std::string::npos);
}

TEST_F(EventosTest, RegisteredCancellationIsNotifiedWithTheEventAndThePdf) {
    teste::Simulador sim;
    teste::ServidorSmtp smtp("starttls");
    const std::string email =
        "[Email]\r\nSSL=N\r\nHost=127.0.0.1\r\nPort=" + std::to_string(smtp.Porta()) +
        "\r\nEmail=mdfe@transportes.com.br\r\nNome=Transportes\r\nAssunto=MDF-e :nmdf\r\n"
        "Destinatarios=fiscal@cliente.com.br\r\nCACertificados=" +
        teste::PastaCertificadosTeste() +
        "/ca.pem\r\n[Emitente]\r\nRazaoSocial=Transportes Teste\r\n";
    Configurar(sim, "4314902", email);
    const auto [chave, protocolo] = Autorizar(sim);
    const std::size_t antes = smtp.Mensagens().size();
    inst.Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente", "a@x.com.br"});
    ASSERT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    const std::string evento = Coluna6();
    const auto mensagens = smtp.Mensagens();
    ASSERT_EQ(mensagens.size(), antes + 1) << smtp.Registro();
    const auto& aviso = mensagens.back();
    EXPECT_EQ(aviso.destinatarios,
              (std::vector<std::string>{"a@x.com.br", "fiscal@cliente.com.br"}));
    EXPECT_EQ(aviso.assunto, "Cancelamento de MDF-e nro 1523");
    const std::vector<std::string> linhas{
        "CANCELAMENTO de MDF-e",           "=====================",
        "CNPJ Emitente: \t12345678000195", "Razao Social:  \tTransportes Teste",
        "Chave MDF-e:   \t" + chave,       "Serie MDF-e:   \t001",
        "Numero MDF-e:  \t1523",           "Justificativa: \tCarga desistida pelo cliente",
        "Nro Protocolo: \t" + evento};
    EXPECT_EQ(aviso.linhas, linhas);
    ASSERT_EQ(aviso.anexos.size(), 2u);
    EXPECT_EQ(aviso.anexos[0].nome, evento + "_v01.00-eventoCan.xml");
    EXPECT_EQ(aviso.anexos[0].conteudo,
              LerTudo(inst.Caminho("xml/" + evento + "_v01.00-eventoCan.xml")));
    EXPECT_EQ(aviso.anexos[1].nome, chave + ".pdf");
    EXPECT_EQ(aviso.anexos[1].conteudo, LerTudo(inst.Caminho("pdf/" + chave + ".pdf")));
}

}  // namespace
}  // namespace travio
