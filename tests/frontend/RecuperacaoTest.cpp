/*
 * Drives /EMITIRMDF against teste::Simulador to check how a run recovers from lost answers,
 * pending manifests, conflicting contents under one number, and concurrent runs. The fixture
 * writes a configuration pointing at the simulator with a 5 s time-out. It also writes variants of
 * the dated example under another number, plate or numeric code, and reads the fixed-width result
 * line: key at column 38, message at 83, protocol at 203. Each test arms simulator misbehaviour
 * through Simctl, runs the program one or more times, and then compares the result line, the xml,
 * pdf and salvar folders, the journal under salvar/pendentes, and the simulator's own state and
 * call log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "document/ChaveAcesso.h"
#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/SemBrancos.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kExemplo = teste::CaminhoExemploDeHoje();

// Issues with random numeric codes against the simulator: a run sent again draws another key.
class RecuperacaoTest : public ::testing::Test {
  protected:
    // A non-empty basica replaces the default basic configuration, and extras goes after the web
    // service section. Every test calls this before its first run, since it also installs the
    // certificate.
    void Configurar(const teste::Simulador& sim, const std::string& extras = "",
                    const std::string& basica = "") {
        inst.GravarConfiguracao(
            (basica.empty() ? Instalacao::ConfiguracaoBasica(inst.Pasta()) : basica) +
            sim.SecaoWebService(5) + extras);
        inst.InstalarCertificado("emitente.pfx");
    }
    // The example under another number, with a random numeric code (or the one given) and
    // the tractor's plate given.
    std::string Manifesto(int numero, const std::string& placa = "IWA3B45",
                          const std::string& codigo = "0") const {
        // The name carries both number and plate, so two variants of one number are separate files
        // and can be written at the same time by concurrent threads.
        const std::string nome =
            inst.Caminho("mdfe-" + std::to_string(numero) + "-" + placa + ".txt");
        // The example holds number 1523, numeric code 48213576 and plate IWA3B45 in these
        // pipe-delimited fields. For example, Manifesto(7001) turns |1523|48213576| into |7001|0|.
        teste::GravarTudo(nome,
                          Substituir(Substituir(LerTudo(kExemplo), "|1523|48213576|",
                                                "|" + std::to_string(numero) + "|" + codigo + "|"),
                                     "|CAV01|IWA3B45|", "|CAV01|" + placa + "|"));
        return nome;
    }
    std::set<std::string> Arquivos(const std::string& pasta) const {
        std::set<std::string> nomes;
        // A missing folder gives an empty set instead of the exception directory_iterator throws
        // for a missing path.
        if (fs::exists(inst.Caminho(pasta))) {
            for (const auto& e : fs::directory_iterator(inst.Caminho(pasta))) {
                // Each entry is the file name plus its content, so comparing two snapshots catches
                // a file added, removed or rewritten.
                nomes.insert(e.path().filename().string() + ":" + LerTudo(e.path().string()));
            }
        }
        return nomes;
    }
    static std::string Diferente(int numero, const std::string& chave,
                                 const std::string& protocolo) {
        // Expects only the plate to differ: the authorised text has IWA3B45 and the rerun QQA1B23,
        // as every caller writes them.
        return "ERRO: O MDF-e serie 1 numero " + std::to_string(numero) +
               " ja foi autorizado com outro conteudo (chave " + chave + ", protocolo " +
               protocolo +
               "); difere em: infModal/rodo/veicTracao/placa: autorizado 'IWA3B45', informado "
               "'QQA1B23'";
    }
    static std::string Resultado(const std::string& arquivo) { return LerTudo(arquivo); }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    // Fixed columns of the result line: the 44-character key at 38, a 100-wide message at 83 and
    // an 18-wide protocol at 203. Message and protocol are trimmed of their padding.
    static std::string Chave(const std::string& linha) { return linha.substr(38, 44); }
    static std::string Mensagem(const std::string& linha) { return Aparar(linha.substr(83, 100)); }
    static std::string Protocolo(const std::string& linha) { return Aparar(linha.substr(203, 18)); }
    // The message with its continuation lines joined, without the blanks that pad them.
    static std::string Corrida(const std::string& texto) {
        // Starting at the first ERRO: keeps the time stamp and command before it out of the
        // comparison. A line without ERRO:, such as a notice, is used whole.
        const auto inicio = texto.find("ERRO:");
        return teste::SemBrancos(texto.substr(inicio == std::string::npos ? 0 : inicio));
    }

    // True when the journal folder is missing or holds no .xml file; files of other extensions
    // there are ignored.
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
    // A value the simulator keeps for the key ("nprot", "dhrecbto", "digval").
    static std::string DaAutoridade(const teste::Simulador& sim, const std::string& chave,
                                    const std::string& nome) {
        const std::string estado = sim.Simctl({"show", chave});
        const auto inicio = estado.find("\"" + nome + "\": \"");
        if (inicio == std::string::npos) {
            return std::string();
        }
        // The value starts past the quote, the name, the closing quote, the colon, the blank and
        // the opening quote. For "nprot" that is 1 + 5 + 4 = 10 characters after inicio.
        const auto valor = inicio + nome.size() + 5;
        return estado.substr(valor, estado.find('"', valor) - valor);
    }
    // Whether a manifest of the number waits in the journal.
    bool Pendente(int numero) const {
        const auto pasta = inst.Caminho("salvar/pendentes");
        std::string nMDF = std::to_string(numero);
        // Zero-padded to nine digits, so 1523 becomes 000001523. It is then compared with the nine
        // characters at position 25 of each journal file name.
        nMDF.insert(0, 9 - nMDF.size(), '0');
        if (fs::exists(pasta)) {
            for (const auto& e : fs::directory_iterator(pasta)) {
                const std::string nome = e.path().filename().string();
                if (e.path().extension() == ".xml" && nome.substr(25, 9) == nMDF) {
                    return true;
                }
            }
        }
        return false;
    }
    // The processed record holds the protocol and the digest the simulator keeps for the key.
    void ExigirProcessadoDaAutoridade(const teste::Simulador& sim, const std::string& chave) const {
        // Compares the stored record with the simulator's own state. A record rebuilt after a lost
        // answer must carry the very protocol and digest the authority issued for that key.
        const std::string processado = LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml"));
        const std::string estado = sim.Simctl({"show", chave});
        const auto campo = [&](const std::string& nome) { return DaAutoridade(sim, chave, nome); };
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
        // Twice: a request lost on the kept connection goes once more on a fresh one.
        {"--mode", "drop", "--process", "yes", "--count", "2"},
        {"--mode", "empty"},
        {"--mode", "truncate"},
        {"--mode", "delay", "--seconds", "8"},  // beyond the time-out of 5 s
    };
    teste::Simulador sim;
    Configurar(sim);
    int numero = 7001;
    for (const auto& perda : perdas) {
        // perda[1] is the mode name, so a failure shows which kind of loss it came from.
        SCOPED_TRACE(perda[1]);
        // A new number for each loss keeps the keys and journal entries of earlier rounds apart
        // from this one.
        const std::string txt = Manifesto(numero++);
        std::vector<std::string> regra{"misbehave", "--service", "reception"};
        regra.insert(regra.end(), perda.begin(), perda.end());
        sim.Simctl(regra);
        inst.Executar({"/EMITIRMDF", txt});
        // The key is on the result line even though the run failed, because the manifest was
        // already signed.
        const std::string perdida = Chave(Resultado());
        // The failure is reported at the message column as an error of the reception service.
        EXPECT_EQ(Aparar(Resultado().substr(83)).rfind("ERRO: WebService Recepcao Lote", 0), 0u)
            << Resultado();
        // No processed record exists yet, but the signed text waits in the journal and the
        // simulator has the key authorised with cstat 100.
        EXPECT_FALSE(fs::exists(inst.Caminho("xml/" + perdida + "-mdfe.xml")));
        EXPECT_FALSE(SemPendentes());
        EXPECT_NE(sim.Simctl({"show", perdida}).find("\"cstat\": 100"), std::string::npos);

        // The same file is run again. The key must stay the same and the notice must name it,
        // showing that the journal's signed text went out instead of a newly signed one.
        inst.Executar({"/EMITIRMDF", txt});
        const std::string linha = Resultado();
        EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
        EXPECT_EQ(Chave(linha), perdida) << linha;
        EXPECT_NE(Corrida(linha).find(
                      Corrida("Aviso: enviado o MDF-e assinado por uma execucao anterior (chave " +
                              perdida + ")")),
                  std::string::npos)
            << linha;
        ExigirProcessadoDaAutoridade(sim, perdida);
        EXPECT_TRUE(fs::exists(inst.Caminho("pdf/" + perdida + ".pdf")));
        EXPECT_TRUE(SemPendentes());
    }
    // Every lost answer was recovered under its own key: no number was offered a second key.
    const std::string chamadas = sim.Simctl({"calls", "--service", "reception"});
    // 539 is the status the reception logs when the number is already held by another key, as
    // other tests here expect. Its absence means each rerun reused the journal's key.
    EXPECT_EQ(chamadas.find("\t539\t"), std::string::npos) << chamadas;
}

TEST_F(RecuperacaoTest, PendingManifestTheAuthorityNeverGotGivesWayToANewKey) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string txt = Manifesto(7002);
    // The reception never answers within the time-out and never registers the manifest.
    // Twice: a request lost on the kept connection goes once more on a fresh one.
    sim.Simctl({"misbehave", "--service", "reception", "--mode", "drop", "--count", "2"});
    inst.Executar({"/EMITIRMDF", txt});
    // This key stays in the journal, but the simulator never registered it.
    const std::string pendente = Chave(Resultado());
    EXPECT_FALSE(SemPendentes());

    inst.Executar({"/EMITIRMDF", txt});
    const std::string linha = Resultado();
    EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
    // The rerun drew a fresh key instead of sending the pending one again.
    EXPECT_NE(Chave(linha), pendente);
    EXPECT_NE(sim.Simctl({"calls", "--service", "consultation"}).find("217"), std::string::npos);
    ExigirProcessadoDaAutoridade(sim, Chave(linha));
    // Authorising under the new key also clears the journal of the old one.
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

    // The same description again draws another key: the authority names the first one, whose
    // signed text this installation kept, though its processed record is lost.
    fs::remove_all(inst.Caminho("xml"));
    // With xml gone, the rerun's random code signs a new key. The authority refuses it with 539
    // and names the first key, and the program reports that key and its protocol from the signed
    // text it kept.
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
    // Blanks and line breaks are removed so that the key, split across padded continuation lines,
    // can be found whole.
    std::erase_if(corrida, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    EXPECT_NE(corrida.find("[chMDFe:" + primeira + "]"), std::string::npos) << linha;
    // The xml folder may be absent or empty, but it must not hold any record.
    EXPECT_FALSE(fs::exists(inst.Caminho("xml")) && !fs::is_empty(inst.Caminho("xml")));
    EXPECT_TRUE(SemPendentes());
}

TEST_F(RecuperacaoTest, KeyAuthorisedWithAnotherContentIsNeverStoredWithThisOne) {
    teste::Simulador sim;
    Configurar(sim);
    // The example's numeric code is fixed, so every run of it and of its edited copy signs the
    // same key.
    inst.Executar({"/EMITIRMDF", kExemplo});
    const std::string chave = Chave(Resultado());
    const std::string protocolo = Protocolo(Resultado());
    ASSERT_EQ(Mensagem(Resultado()), "100-Autorizado o uso do MDF-e") << Resultado();
    const std::string processado = LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml"));

    // The same key (a fixed numeric code) with another content. With the processed record
    // here the fields that differ are named and nothing is sent.
    const std::string txt = inst.Caminho("alterado.txt");
    // Only ide/verProc differs between the two contents.
    teste::GravarTudo(txt, Substituir(LerTudo(kExemplo), "|Travio 3.1|", "|Travio 3.2|"));
    const std::string antes = sim.Simctl({"calls", "--service", "reception"});
    inst.Executar({"/EMITIRMDF", txt});
    EXPECT_EQ(Chave(Resultado()), chave);
    EXPECT_EQ(Corrida(Resultado()),
              Corrida("ERRO: O MDF-e serie 1 numero 1523 ja foi autorizado com outro conteudo "
                      "(chave " +
                      chave + ", protocolo " + protocolo +
                      "); difere em: ide/verProc: autorizado 'Travio 3.1', informado "
                      "'Travio 3.2'"))
        << Resultado();
    // The reception log is unchanged: the comparison with the stored record ended the run before
    // any request went out.
    EXPECT_EQ(sim.Simctl({"calls", "--service", "reception"}), antes);
    EXPECT_EQ(LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml")), processado);

    // Without it the authority's digest tells the contents apart.
    fs::rename(inst.Caminho("xml/" + chave + "-mdfe.xml"), inst.Caminho("guardado.xml"));
    inst.Executar({"/EMITIRMDF", txt});
    std::string linha = Resultado();
    std::erase_if(linha, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
    EXPECT_EQ(Chave(Resultado()), chave);
    EXPECT_NE(linha.find("ERRO:Achave" + chave + "j"), std::string::npos) << Resultado();
    EXPECT_NE(linha.find("foiautorizadacomoutroconte"), std::string::npos) << Resultado();
    // The refused content leaves neither a processed record nor a pending entry.
    EXPECT_FALSE(fs::exists(inst.Caminho("xml/" + chave + "-mdfe.xml")));
    EXPECT_TRUE(SemPendentes());

    // The same content again is the authorised manifest, its record now with the digest.
    inst.Executar({"/EMITIRMDF", kExemplo});
    EXPECT_EQ(Mensagem(Resultado()), "100-Autorizado o uso do MDF-e") << Resultado();
    ExigirProcessadoDaAutoridade(sim, chave);
}

TEST_F(RecuperacaoTest, RerunWithAnotherContentNamesTheFieldsAndStoresNothing) {
    // How this installation knows the manifest that holds the number.
    struct Caso {
        std::string nome;
        bool semRegistro;  // only its signed text is left: the authority's 539 names it
    };
    teste::Simulador sim;
    Configurar(sim);
    int numero = 7201;
    // Each case has its own number, so the files of the first case cannot answer the second.
    for (const Caso& caso : {Caso{"registro armazenado", false}, Caso{"so o assinado", true}}) {
        SCOPED_TRACE(caso.nome);
        inst.Executar({"/EMITIRMDF", Manifesto(numero)});
        const std::string chave = Chave(Resultado());
        const std::string protocolo = Protocolo(Resultado());
        ASSERT_EQ(Mensagem(Resultado()), "100-Autorizado o uso do MDF-e") << Resultado();
        if (caso.semRegistro) {
            fs::remove_all(inst.Caminho("xml"));
        }
        // The snapshots are taken after the optional removal; the refused rerun must leave xml and
        // pdf exactly as they are now.
        const auto xml = Arquivos("xml");
        const auto pdf = Arquivos("pdf");

        inst.Executar({"/EMITIRMDF", Manifesto(numero, "QQA1B23")});
        // The text must match whether the conflict was found in the stored record or named by the
        // authority.
        EXPECT_EQ(Corrida(Resultado()), Corrida(Diferente(numero, chave, protocolo)))
            << Resultado();
        EXPECT_EQ(Arquivos("xml"), xml);
        EXPECT_EQ(Arquivos("pdf"), pdf);
        EXPECT_TRUE(SemPendentes());
        ++numero;
    }
}

TEST_F(RecuperacaoTest, PendingManifestWithAnotherContentIsNeverReportedForTheNewOne) {
    struct Caso {
        std::string nome;
        std::string codigo;  // cMDF of the file: 0 draws one per signing
        bool autoridadeRecebeu;
    };
    // Random and fixed codes, each crossed with a lost reception that the simulator either carried
    // out (--process yes) or never registered.
    const Caso casos[] = {
        {"codigo sorteado, autorizado", "0", true},
        {"codigo sorteado, nunca recebido", "0", false},
        {"codigo fixo, autorizado", "48213576", true},
        {"codigo fixo, nunca recebido", "48213576", false},
    };
    teste::Simulador sim;
    Configurar(sim);
    int numero = 7301;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Twice: a request lost on the kept connection goes once more on a fresh one.
        std::vector<std::string> perda{"misbehave", "--service", "reception", "--mode",
                                       "drop",      "--count",   "2"};
        if (caso.autoridadeRecebeu) {
            perda.insert(perda.end(), {"--process", "yes"});
        }
        sim.Simctl(perda);
        inst.Executar({"/EMITIRMDF", Manifesto(numero, "IWA3B45", caso.codigo)});
        const std::string pendente = Chave(Resultado());
        // The lost answer must leave this number in the journal, or the rerun below would have
        // nothing to conflict with.
        ASSERT_TRUE(Pendente(numero)) << Resultado();

        inst.Executar({"/EMITIRMDF", Manifesto(numero, "QQA1B23", caso.codigo)});
        const std::string linha = Resultado();
        if (caso.autoridadeRecebeu) {
            // The refusal names the pending key and the protocol the simulator issued for it, even
            // though the program never received that protocol in the first run.
            EXPECT_EQ(Corrida(linha),
                      Corrida(Diferente(numero, pendente, DaAutoridade(sim, pendente, "nprot"))))
                << linha;
            // No record of the pending key may be written from the new content.
            EXPECT_FALSE(fs::exists(inst.Caminho("xml/" + pendente + "-mdfe.xml")));
        } else {
            // The authority never got the other content: the new one goes out, and is what
            // the record and the authority hold.
            EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
            const std::string registro = LerTudo(inst.Caminho("xml/" + Chave(linha) + "-mdfe.xml"));
            EXPECT_NE(registro.find("<placa>QQA1B23</placa>"), std::string::npos);
            ExigirProcessadoDaAutoridade(sim, Chave(linha));
            EXPECT_FALSE(Pendente(numero)) << linha;
        }
        ++numero;
    }
}

TEST_F(RecuperacaoTest, RerunOfACompletedIssueReportsTheStoredRecordWithoutARequest) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string txt = Manifesto(7401);
    inst.Executar({"/EMITIRMDF", txt});
    const std::string primeira = Resultado();
    ASSERT_EQ(Mensagem(primeira), "100-Autorizado o uso do MDF-e") << primeira;
    const std::string chave = Chave(primeira);
    const auto xml = Arquivos("xml");
    const auto salvar = Arquivos("salvar");
    // A snapshot of every simulator call, taken to prove the rerun makes none.
    const std::string chamadas = sim.Simctl({"calls"});

    inst.Executar({"/EMITIRMDF", txt});
    const std::string linha = Resultado();
    EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
    EXPECT_EQ(Chave(linha), chave);
    EXPECT_EQ(Protocolo(linha), Protocolo(primeira));
    EXPECT_NE(Corrida(linha).find(Corrida("Aviso: o MDF-e ja estava autorizado com este conteudo "
                                          "(chave " +
                                          chave + ")")),
              std::string::npos)
        << linha;
    // No request, no new key signed, no dated copy of the record.
    EXPECT_EQ(sim.Simctl({"calls"}), chamadas);
    EXPECT_EQ(Arquivos("xml"), xml);
    EXPECT_EQ(Arquivos("salvar"), salvar);
    // The pdf of the key must be present after the rerun.
    EXPECT_TRUE(fs::exists(inst.Caminho("pdf/" + chave + ".pdf")));
}

// A run killed after storing the record but before forgetting the pending manifest: the rerun
// that reports the record forgets it too.
TEST_F(RecuperacaoTest, RerunThatReportsTheStoredRecordForgetsItsPendingManifest) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string txt = Manifesto(7402);
    inst.Executar({"/EMITIRMDF", txt});
    const std::string primeira = Resultado();
    ASSERT_EQ(Mensagem(primeira), "100-Autorizado o uso do MDF-e") << primeira;
    const std::string chave = Chave(primeira);
    // Rebuilds what a killed run leaves: a second copy of the stored signed text, named -2.xml, in
    // the journal.
    const std::string pendente = inst.Caminho("salvar/pendentes/" + chave + "-2.xml");
    fs::create_directories(fs::path(pendente).parent_path());
    fs::copy_file(inst.Caminho("salvar/" + chave + "-mdfe.xml"), pendente);

    inst.Executar({"/EMITIRMDF", txt});
    const std::string linha = Resultado();
    EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
    EXPECT_EQ(Chave(linha), chave);
    // The rerun that reports the stored record also deletes this journal entry.
    EXPECT_FALSE(fs::exists(pendente));
}

TEST_F(RecuperacaoTest, AuthorisationStandsWhenALaterStepFails) {
    struct Caso {
        std::string nome;
        std::string de, para;  // a setting of the basic configuration, changed
        std::string aviso;
    };
    const std::string pasta = inst.Pasta();
    const Caso casos[] = {
        {"log", "ArquivoLOG=" + pasta + "travio.log", "ArquivoLOG=" + pasta + "falta/mais/t.log",
         "Aviso: Erro ao criar o arquivo: " + pasta + "falta/mais/t.log"},
        {"pdf", "[Geral]\r\n", "[Geral]\r\nRAV_DAMDFE=" + pasta + "falta.rav\r\n", "Aviso: "},
    };
    teste::Simulador sim;
    int numero = 7501;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Configurar(sim, "", Substituir(Instalacao::ConfiguracaoBasica(pasta), caso.de, caso.para));
        const auto r = inst.Executar({"/EMITIRMDF", Manifesto(numero++)});
        const std::string linha = Resultado();
        EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
        // The authorisation still carries a 15-character protocol despite the failed step.
        EXPECT_EQ(Protocolo(linha).size(), 15u) << linha;
        EXPECT_TRUE(fs::exists(inst.Caminho("xml/" + Chave(linha) + "-mdfe.xml")));
        // The notice sits on a continuation line: CR LF, then 83 blanks to reach the message
        // column.
        const auto aviso = linha.find("\r\n" + std::string(83, ' ') + "Aviso: ");
        ASSERT_NE(aviso, std::string::npos) << linha;
        EXPECT_EQ(Corrida(linha.substr(aviso)).rfind(Corrida(caso.aviso), 0), 0u) << linha;
        // The notice reaches the console as well as the result file.
        EXPECT_NE(r.saida.find("Aviso: "), std::string::npos) << r.saida;
    }
}

TEST_F(RecuperacaoTest, ProcessedRecordThatCannotBeWrittenIsANoticeAndTheNextRunStoresIt) {
    teste::Simulador sim;
    Configurar(sim);
    // The example's key (its numeric code is fixed) names a folder where its record belongs.
    const std::string inicio =
        "43" + teste::AnoMesDeHoje() + "1234567800019558001000001523148213576";
    const std::string chave = inicio + std::to_string(DigitoVerificadorChave(inicio).digito);
    const std::string registro = inst.Caminho("xml/" + chave + "-mdfe.xml");
    // A folder at the record's path makes writing the record there fail. The file inside keeps
    // that folder non-empty.
    fs::create_directories(registro);
    teste::GravarTudo(registro + "/ocupado", "x");
    inst.Executar({"/EMITIRMDF", kExemplo});
    const std::string primeira = Resultado();
    EXPECT_EQ(Chave(primeira), chave);
    EXPECT_EQ(Mensagem(primeira), "100-Autorizado o uso do MDF-e") << primeira;
    // The protocol on the line is the one the simulator holds, even though the record was not
    // written.
    EXPECT_EQ(Protocolo(primeira), DaAutoridade(sim, chave, "nprot"));
    EXPECT_NE(Corrida(primeira).find(Corrida(
                  "Aviso: o MDF-e foi autorizado, mas o arquivo processado nao foi gravado")),
              std::string::npos)
        << primeira;
    // The manifest stays in the journal so that a later run can store its record.
    EXPECT_TRUE(Pendente(1523));

    // Once the path is free, the rerun stores the record with the same key and protocol and clears
    // the journal entry.
    fs::remove_all(registro);
    inst.Executar({"/EMITIRMDF", kExemplo});
    EXPECT_EQ(Mensagem(Resultado()), "100-Autorizado o uso do MDF-e") << Resultado();
    EXPECT_EQ(Chave(Resultado()), chave);
    EXPECT_EQ(Protocolo(Resultado()), Protocolo(primeira));
    ExigirProcessadoDaAutoridade(sim, chave);
    EXPECT_FALSE(Pendente(1523));
}

TEST_F(RecuperacaoTest, DuplicateWithoutAuthorisationTimeTakesTheConsultations) {
    teste::Simulador sim;
    Configurar(sim);
    int numero = 7601;
    // On the rerun, the reception's duplicate answer loses these elements: first dhAut alone, then
    // nProt as well.
    for (const std::string retirados : {"dhAut", "nProt,dhAut"}) {
        SCOPED_TRACE(retirados);
        const std::string txt = Manifesto(numero++);
        // Twice: a request lost on the kept connection goes once more on a fresh one.
        sim.Simctl({"misbehave", "--service", "reception", "--mode", "drop", "--process", "yes",
                    "--count", "2"});
        inst.Executar({"/EMITIRMDF", txt});
        const std::string chave = Chave(Resultado());
        // Armed after the first run, so only the rerun's answer is stripped.
        sim.Simctl({"misbehave", "--service", "reception", "--mode", "strip", "--text", retirados});
        inst.Executar({"/EMITIRMDF", txt});
        const std::string linha = Resultado();
        EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
        const std::string momento = DaAutoridade(sim, chave, "dhrecbto");
        // The simulator's 25-character reception time has the year at 0, month at 5, day at 8 and
        // time at 11 to 18. It is rearranged for the pdf as dd/mm/yyyy hh:mm:ss.
        ASSERT_EQ(momento.size(), 25u);
        const std::string registro = inst.Caminho("xml/" + chave + "-mdfe.xml");
        EXPECT_NE(LerTudo(registro).find("<dhRecbto>" + momento + "</dhRecbto>"),
                  std::string::npos);
        // The rebuilt record must still satisfy the processed-manifest schema.
        const auto validacao =
            teste::Executar({"xmllint", "--noout", "--schema",
                             std::string(TRAVIO_SCHEMAS_DIR) + "/procMDFe_v3.00.xsd", registro});
        EXPECT_EQ(validacao.status, 0) << validacao.saida;
        const auto pdf = teste::Executar({"pdftotext", inst.Caminho("pdf/" + chave + ".pdf"), "-"});
        const std::string esperado = momento.substr(8, 2) + "/" + momento.substr(5, 2) + "/" +
                                     momento.substr(0, 4) + " " + momento.substr(11, 8);
        EXPECT_NE(pdf.saida.find(esperado), std::string::npos) << pdf.saida;
        EXPECT_EQ(pdf.saida.find("1899"), std::string::npos);
    }
}

TEST_F(RecuperacaoTest, TwoRunsOfOneManifestEndInOneAuthorisation) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string txt = Manifesto(7004);
    // Two runs of one file at once, each with its own -AS result so neither overwrites the other's
    // line.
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
    // Both runs report the same key and protocol: one was authorised and the other recovered it.
    EXPECT_EQ(Chave(linhas[0]), Chave(linhas[1]));
    EXPECT_EQ(Protocolo(linhas[0]), Protocolo(linhas[1]));
    ExigirProcessadoDaAutoridade(sim, Chave(linhas[0]));
    // Every reception but the authorising one was refused or recovered.
    const std::string chamadas = sim.Simctl({"calls", "--service", "reception"});
    size_t autorizacoes = 0;
    // Counts tab-delimited 100 statuses in the reception log; exactly one call may have been
    // authorised.
    for (size_t p = chamadas.find("\t100\t"); p != std::string::npos;
         p = chamadas.find("\t100\t", p + 1)) {
        ++autorizacoes;
    }
    EXPECT_EQ(autorizacoes, 1u) << chamadas;
}

TEST_F(RecuperacaoTest, TwoRunsOfOneNumberWithDifferentContentsAuthoriseOne) {
    teste::Simulador sim;
    Configurar(sim);
    constexpr int kNumero = 7701;
    const std::vector<std::string> placas{"IWA3B45", "QQA1B23"};
    std::vector<std::string> linhas(placas.size());
    std::vector<std::thread> execucoes;
    for (size_t i = 0; i < placas.size(); ++i) {
        execucoes.emplace_back([&, i] {
            const std::string resultado = inst.Caminho("r" + std::to_string(i) + ".txt");
            // One number with two plates, run at once; which run wins is not fixed.
            inst.Executar({"/EMITIRMDF", Manifesto(kNumero, placas[i]), "-AS", resultado});
            linhas[i] = LerTudo(resultado);
        });
    }
    for (auto& t : execucoes) {
        t.join();
    }
    // Index of the run whose line reports the authorisation, taking 1 whenever run 0 did not; the
    // other index is the refused run.
    const size_t autorizada = Mensagem(linhas[0]) == "100-Autorizado o uso do MDF-e" ? 0u : 1u;
    const size_t recusada = 1u - autorizada;
    EXPECT_EQ(Mensagem(linhas[autorizada]), "100-Autorizado o uso do MDF-e") << linhas[autorizada];
    const std::string chave = Chave(linhas[autorizada]);
    const std::string registro = LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml"));
    EXPECT_NE(registro.find("<placa>" + placas[autorizada] + "</placa>"), std::string::npos);
    // The refused run names the winner's key and protocol, compared as a prefix of its joined
    // message.
    EXPECT_EQ(Corrida(linhas[recusada])
                  .rfind(Corrida("ERRO: O MDF-e serie 1 numero " + std::to_string(kNumero) +
                                 " ja foi autorizado com outro conteudo "
                                 "(chave " +
                                 chave + ", protocolo " + Protocolo(linhas[autorizada]) + ")"),
                         0),
              0u)
        << linhas[recusada];
    // Neither run leaves the number in the journal.
    EXPECT_FALSE(Pendente(kNumero));
}

TEST_F(RecuperacaoTest, TwentyManifestsAtOnceLeaveTwentyWholeRecordsAndLogLines) {
    teste::Simulador sim;
    Configurar(sim);
    constexpr int kQuantidade = 20;
    std::vector<std::string> linhas(kQuantidade);
    std::vector<std::thread> execucoes;
    for (int i = 0; i < kQuantidade; ++i) {
        execucoes.emplace_back([&, i] {
            // Numbers 7100 to 7119, one per thread, each with its own manifest file and result
            // file.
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
    // Twenty distinct keys: no two concurrent runs shared or lost a key.
    EXPECT_EQ(chaves.size(), static_cast<size_t>(kQuantidade));
    const std::string log = LerTudo(inst.Caminho("travio.log"));
    size_t inteiras = 0;
    for (const auto& linha : linhas) {
        // The result line is cut at its first CR LF, so only the first line is matched.
        const std::string semFim = linha.substr(0, linha.find("\r\n"));
        // Dropping the first 20 characters leaves the text from the closing bracket of the time
        // stamp on, and that text must appear whole in the log.
        inteiras += log.find(semFim.substr(20)) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(inteiras, static_cast<size_t>(kQuantidade)) << log;
    // Exactly 20 newlines: one log line per run, none torn or split by concurrent writes.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kQuantidade) << log;
}

}  // namespace
}  // namespace travio
