/*
 * Drives the installed program end to end against a simulated authority to check the events that
 * add a driver or documents to an authorised manifest, along with cancel, close, consult and the
 * not-closed listing. Each test starts a fresh simulator and calls Configurar to write the
 * configuration and certificate. It then authorises at least one manifest with Autorizar, runs
 * commands through inst.Executar and reads the fixed-width line the program writes to
 * resultado.txt. The column helpers slice that line by position, while Registrados and Simctl
 * inspect or steer the simulator.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "document/ChaveAcesso.h"
#include "document/DataHora.h"
#include "platform/Charset.h"
#include "platform/Texto.h"
#include "support/EventoArmazenado.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

// Path of the sample manifest TXT; Manifesto derives numbered copies from it by text substitution,
// and Autorizar uses it unchanged for number 1523.
const std::string kExemplo = teste::CaminhoExemploDeHoje();
// Two NF-e keys written into the inclusion file; the tests then search the signed XML for them.
const std::string kNFe = "43240387654321000198550010000881231102938470";
const std::string kOutraNFe = "43240387654321000198550010000881241564738290";
// Driver CPF used by every successful inclusion; an argument case changes only its last digit and
// expects the CPF to be refused locally.
const std::string kCondutor = "11144477735";

// Splits text into the lines that end in CRLF and drops any text after the last CRLF, so
// "a\r\nb\r\n" gives {"a","b"} but "a\r\nb" gives {"a"}. Tests use the count to see how many
// result lines were written.
std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    for (std::size_t inicio = 0, fim; (fim = texto.find("\r\n", inicio)) != std::string::npos;
         inicio = fim + 2) {
        linhas.push_back(texto.substr(inicio, fim - inicio));
    }
    return linhas;
}

// A valid key of a manifest the simulator never saw.
std::string ChaveDesconhecida() {
    // Forty-three leading digits; the check digit from DigitoVerificadorChave is appended so the
    // key passes local validation and only the simulator can refuse it.
    const std::string base = "4324031234567800019558001000099999148213576";
    return base + std::to_string(DigitoVerificadorChave(base).digito);
}

// Fixture owning one installation folder per test. Every reader helper parses whatever
// resultado.txt the last run left, so it must be called after the run whose answer it checks.
class InclusoesTest : public ::testing::Test {
  protected:
    // Basic configuration plus the simulator's web-service section and Salvar=S under [Geral]; the
    // tests then read signed copies from salvar/, so Configurar must run before any command.
    void Configurar(const teste::Simulador& sim) {
        inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) +
                                sim.SecaoWebService(10) + "[Geral]\r\nSalvar=S\r\n");
        inst.InstalarCertificado("emitente.pfx");
    }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    // The result line is fixed width: command in columns 22–37, key in 38–81, message in 83–182
    // and a sixth field in 203–220, for example the 15-character event protocol after a 135
    // answer. substr throws std::out_of_range if the line is shorter than the start column.
    static std::string Comando(const std::string& linha) { return Aparar(linha.substr(22, 16)); }
    static std::string Chave(const std::string& linha) { return linha.substr(38, 44); }
    static std::string Mensagem(const std::string& linha) {
        // Trimmed, then passed through AnsiParaUtf8 so it can be compared with the UTF-8 literals
        // in the expectations, such as "Rejeição".
        return AnsiParaUtf8(Aparar(linha.substr(83, 100)));
    }
    static std::string Coluna6(const std::string& linha) { return Aparar(linha.substr(203, 18)); }
    // The no-argument forms read the first line of resultado.txt only; multi-line answers are
    // split with Linhas and read with the static forms.
    std::string Mensagem() const { return Mensagem(Resultado()); }
    std::string Coluna6() const { return Coluna6(Resultado()); }

    // Writes mdfe-<numero>.txt from the sample, replacing 1523 with the number and the field after
    // it with 0. For example, 7101 turns "|1523|48213576|" into "|7101|0|", giving a separate
    // manifest to authorise.
    std::string Manifesto(int numero) const {
        const std::string nome = inst.Caminho("mdfe-" + std::to_string(numero) + ".txt");
        teste::GravarTudo(nome, Substituir(LerTudo(kExemplo), "|1523|48213576|",
                                           "|" + std::to_string(numero) + "|0|"));
        return nome;
    }
    // A manifest issued and authorised; its key and protocol.
    std::pair<std::string, std::string> Autorizar(const teste::Simulador& sim,
                                                  int numero = 1523) const {
        // The default number issues the sample itself; any other number writes its copy first. The
        // answer must start with "100-". The key and the column-6 protocol are returned even when
        // that expectation fails, so later steps still run and report their own failures.
        auto r = inst.Executar({"/EMITIRMDF", numero == 1523 ? kExemplo : Manifesto(numero)});
        EXPECT_EQ(Mensagem().rfind("100-", 0), 0u) << Resultado() << r.saida << sim.Registro();
        return {Chave(Resultado()), Coluna6()};
    }
    // Every call overwrites the same inclusao.txt, so only the content from the latest call is on
    // disk when a command runs.
    std::string ArquivoInclusao(const std::string& conteudo) const {
        teste::GravarTudo(inst.Caminho("inclusao.txt"), conteudo);
        return inst.Caminho("inclusao.txt");
    }
    // Loading town first, then two unloading towns, each followed by its NF-e line; the order
    // matters because an NF-e line must come after the unloading line of its town.
    std::string InclusaoValida() const {
        return ArquivoInclusao(
            "CARREGA|4305108|Caxias do Sul\r\n"
            "INFDOC.INFMUNDESCARGA|3550308|Sao Paulo\r\n"
            "INFDOC.INFMUNDESCARGA.INFNFE|" +
            kNFe +
            "\r\n"
            "INFDOC.INFMUNDESCARGA|3509502|Campinas\r\n"
            "INFDOC.INFMUNDESCARGA.INFNFE|" +
            kOutraNFe + "\r\n");
    }

    // How many events of the type the simulator registered for the key.
    static std::size_t Registrados(const teste::Simulador& sim, const std::string& chave,
                                   const std::string& tipo) {
        // Counts occurrences of the quoted type code in the simulator's state dump for the key.
        // Each search starts at p + 1, so each match is counted once; a dump holding "110114"
        // twice yields 2.
        const std::string estado = sim.Simctl({"show", chave});
        std::size_t n = 0;
        for (auto p = estado.find("\"" + tipo + "\""); p != std::string::npos;
             p = estado.find("\"" + tipo + "\"", p + 1)) {
            ++n;
        }
        return n;
    }

    Instalacao inst;
};

// Checks the result line, the event stored at sequence 1 against its schema, the condutor block in
// the signed copy, and that the command name reached travio.log.
TEST_F(InclusoesTest, DriverIsIncludedSignedAndStored) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    inst.Executar({"/INCLUIRCONDUTOR", chave, "Carlos Alberto Nunes", kCondutor});
    EXPECT_EQ(Comando(Resultado()), "INCLUIRCONDUTOR");
    EXPECT_EQ(Chave(Resultado()), chave);
    EXPECT_EQ(Mensagem(), "135-Evento registrado e vinculado a MDF-e") << Resultado();
    const std::string evento = Coluna6();
    ASSERT_EQ(evento.size(), 15u) << Resultado();
    teste::ConferirEventoArmazenado(inst, chave, 1, "IncCondutor", "evIncCondutorMDFe_v3.00.xsd",
                                    "evIncCondutorMDFe", evento);
    EXPECT_NE(LerTudo(inst.Caminho("salvar/" + chave + "-1-IncCondutor.xml"))
                  .find("<condutor><xNome>Carlos Alberto Nunes</xNome><CPF>" + kCondutor +
                        "</CPF></condutor>"),
              std::string::npos);
    EXPECT_NE(LerTudo(inst.Caminho("travio.log")).find("INCLUIRCONDUTOR"), std::string::npos);
}

TEST_F(InclusoesTest, InvoicesAreIncludedWithTheStoredProtocol) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    // The protocol argument is empty, so the program must take it from the stored authorisation
    // record.
    inst.Executar({"/INCLUIRDFE", chave, "", InclusaoValida()});
    EXPECT_EQ(Comando(Resultado()), "INCLUIRDFE");
    EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    const std::string evento = Coluna6();
    ASSERT_EQ(evento.size(), 15u) << Resultado();
    teste::ConferirEventoArmazenado(inst, chave, 1, "IncDFe", "evInclusaoDFeMDFe_v3.00.xsd",
                                    "evIncDFeMDFe", evento);
    const std::string assinado = LerTudo(inst.Caminho("salvar/" + chave + "-1-IncDFe.xml"));
    // The signed event must carry that protocol right before the loading town and must pair the
    // second NF-e with Campinas inside its own infDoc.
    EXPECT_NE(assinado.find("<nProt>" + protocolo + "</nProt><cMunCarrega>4305108</cMunCarrega>"),
              std::string::npos)
        << assinado;
    EXPECT_NE(assinado.find("<infDoc><cMunDescarga>3509502</cMunDescarga><xMunDescarga>Campinas"
                            "</xMunDescarga><chNFe>" +
                            kOutraNFe + "</chNFe></infDoc>"),
              std::string::npos)
        << assinado;
    // The stored record gave the protocol: no consultation was needed.
    EXPECT_EQ(sim.Simctl({"calls"}).find("consultation"), std::string::npos);
}

TEST_F(InclusoesTest, EmptyProtocolIsConsultedWhenNothingIsStored) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    // Removing the xml folder deletes the stored record, so the empty protocol of /CANCELAR can
    // only come from a consultation, which the simulator's call log must then show.
    fs::remove_all(inst.Caminho("xml"));
    inst.Executar({"/CANCELAR", chave, "", "Carga desistida pelo cliente"});
    EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    EXPECT_NE(LerTudo(inst.Caminho("salvar/" + chave + "-1-Can.xml"))
                  .find("<nProt>" + protocolo + "</nProt>"),
              std::string::npos);
    EXPECT_NE(sim.Simctl({"calls"}).find("consultation"), std::string::npos);
}

// Both event kinds must step past sequence numbers the authority reports as taken; both cases
// expect sequence 3, so numbering is separate for each event type.
TEST_F(InclusoesTest, TakenSequenceNumbersMakeTheNextAttempt) {
    struct Caso {
        std::vector<std::string> comando;  // after the key
        std::string nome;
    };
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    const Caso casos[] = {
        {{"Carlos Alberto Nunes", kCondutor}, "IncCondutor"},
        {{protocolo, InclusaoValida()}, "IncDFe"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // The simulator refuses the next two event calls with 631, taking sequences 1 and 2. The
        // misbehaviour is set again for each case because the first case uses up its count.
        sim.Simctl({"misbehave", "--service", "event", "--mode", "stop", "--code", "631", "--count",
                    "2", "--text", "Rejeicao: Duplicidade de evento"});
        // The command is chosen by the case name and followed by the key and then the case's own
        // arguments.
        std::vector<std::string> argumentos{
            caso.nome == "IncCondutor" ? "/INCLUIRCONDUTOR" : "/INCLUIRDFE", chave};
        argumentos.insert(argumentos.end(), caso.comando.begin(), caso.comando.end());
        inst.Executar(argumentos);
        EXPECT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
        ASSERT_EQ(Coluna6().size(), 15u) << Resultado();
        teste::ConferirEventoArmazenado(
            inst, chave, 3, caso.nome,
            caso.nome == "IncCondutor" ? "evIncCondutorMDFe_v3.00.xsd"
                                       : "evInclusaoDFeMDFe_v3.00.xsd",
            caso.nome == "IncCondutor" ? "evIncCondutorMDFe" : "evIncDFeMDFe", Coluna6());
        // The copy under xml/, named after the event protocol, must also show sequence 3.
        EXPECT_NE(LerTudo(inst.Caminho("xml/" + Coluna6() + "_v01.00-evento" + caso.nome + ".xml"))
                      .find("<nSeqEvento>3</nSeqEvento>"),
                  std::string::npos);
    }
}

TEST_F(InclusoesTest, RefusalsKeepTheAuthoritysReason) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    // Two more manifests give the cancelled and closed refusals: 7101 is cancelled and 7102 is
    // closed, and each must succeed with 135 before the cases run.
    const auto [cancelada, protocoloCancelada] = Autorizar(sim, 7101);
    inst.Executar({"/CANCELAR", cancelada, protocoloCancelada, "Carga desistida pelo cliente"});
    ASSERT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    const auto [encerrada, protocoloEncerrada] = Autorizar(sim, 7102);
    inst.Executar(
        {"/ENCERRAR", encerrada, protocoloEncerrada, teste::DataDeHoje(), "43", "4314902"});
    ASSERT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    struct Caso {
        std::vector<std::string> argumentos;
        std::string mensagem;
    };
    // Each refusal must keep the authority's code and text and leave column 6 empty. The first
    // case repeats a CPF the expected 627 text says the manifest already holds. The last case
    // passes a protocol other than the stored one.
    const Caso casos[] = {
        {{"/INCLUIRCONDUTOR", chave, "Joao da Silva", "12345678909"},
         "627-Rejeição: CPF do condutor já informado no MDF-e: CPF 12345678909"},
        {{"/INCLUIRCONDUTOR", ChaveDesconhecida(), "Carlos Alberto Nunes", kCondutor},
         "217-Rejeição: MDF-e não consta na base de dados da SEFAZ"},
        {{"/INCLUIRCONDUTOR", cancelada, "Carlos Alberto Nunes", kCondutor},
         "218-Rejeição: MDF-e já está cancelado na base de dados da SEFAZ"},
        {{"/INCLUIRDFE", encerrada, protocoloEncerrada, InclusaoValida()},
         "609-Rejeição: MDF-e já está encerrado na base de dados da SEFAZ"},
        {{"/INCLUIRDFE", chave, "943260000000999", InclusaoValida()},
         "222-Rejeição: Protocolo de Autorização de Uso difere do cadastrado"},
    };
    for (const Caso& caso : casos) {
        inst.Executar(caso.argumentos);
        EXPECT_EQ(Mensagem(), caso.mensagem) << Resultado();
        EXPECT_EQ(Coluna6(), "") << Resultado();
    }
    // A driver included once is on the manifest: the same inclusion again reports the
    // registration it has, another one of that driver (a later sequence number) is refused.
    inst.Executar({"/INCLUIRCONDUTOR", chave, "Carlos Alberto Nunes", kCondutor});
    ASSERT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
    const std::string evento = Coluna6();
    // Repeating the identical inclusion returns the event protocol already registered. Changing
    // only the name counts as a new inclusion of the same CPF and is refused with 627. The
    // simulator ends with a single event of that type.
    inst.Executar({"/INCLUIRCONDUTOR", chave, "Carlos Alberto Nunes", kCondutor});
    EXPECT_EQ(Coluna6(), evento) << Resultado();
    inst.Executar({"/INCLUIRCONDUTOR", chave, "Carlos A. Nunes", kCondutor});
    EXPECT_EQ(Mensagem().rfind("627-", 0), 0u) << Resultado();
    EXPECT_EQ(Coluna6(), "") << Resultado();
    EXPECT_EQ(Registrados(sim, chave, "110114"), 1u);
}

TEST_F(InclusoesTest, FaultsOfTheInclusionFileNameTheValue) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    // A 44-digit key that the NF-e line must refuse, according to the expected message.
    const std::string cte = "43240312345678000195570010000045211314578204";
    struct Caso {
        std::string conteudo;
        std::string mensagem;
    };
    const Caso casos[] = {
        {"INFDOC.INFMUNDESCARGA|3550308|Sao Paulo\r\nINFDOC.INFMUNDESCARGA.INFNFE|" + kNFe,
         "O arquivo de inclusao " + inst.Caminho("inclusao.txt") + " nao tem a linha CARREGA"},
        {"CARREGA|4305108|Caxias do Sul\r\nINFDOC.INFMUNDESCARGA|3550308|Sao Paulo\r\n"
         "INFDOC.INFMUNDESCARGA.INFNFE|" +
             cte,
         "Erro ao importar linha 3 do arquivo de inclusao: chave de NF-e invalida: '" + cte + "'"},
        {"CARREGA|4305109|Caxias do Sul\r\n",
         "Erro ao importar linha 1 do arquivo de inclusao: cMunCarrega invalido: '4305109'"},
        {"CARREGA|4305108|Caxias do Sul\r\nINFDOC.INFMUNDESCARGA.INFNFE|" + kNFe,
         "Erro ao importar linha 2 do arquivo de inclusao: NF-e sem a linha "
         "INFDOC.INFMUNDESCARGA do seu municipio antes dela"},
        // The text rules of the manifest's TXT hold for these files too.
        {std::string("\xFF\xFE"
                     "C\0A\0R\0",
                     8),
         "O arquivo TXT " + inst.Caminho("inclusao.txt") +
             " usa uma codificação não suportada (use UTF-8 ou Windows-1252)"},
        {"CARREGA|4305108|Caxias \xE4\xB8\xAD\r\n",
         "Erro ao importar linha 1: caractere fora do Windows-1252 (U+4E2D)"},
    };
    for (const Caso& caso : casos) {
        inst.Executar({"/INCLUIRDFE", chave, protocolo, ArquivoInclusao(caso.conteudo)});
        std::string linha = Resultado();
        // The message can run past its 100-column field and across line breaks. CR, LF and blanks
        // are therefore removed from both sides, and the expected text is compared as a prefix of
        // everything from column 83.
        std::erase_if(linha, [](char c) { return c == '\r' || c == '\n'; });
        std::string texto = AnsiParaUtf8(linha.substr(83));
        std::erase_if(texto, [](char c) { return c == ' '; });
        std::string esperado = caso.mensagem;
        std::erase_if(esperado, [](char c) { return c == ' '; });
        EXPECT_EQ(texto.rfind(esperado, 0), 0u) << Resultado();
    }
    // No case may reach the event service, because each file must be refused before any call.
    EXPECT_EQ(sim.Simctl({"calls"}).find("event"), std::string::npos);
}

TEST_F(InclusoesTest, ArgumentFaultsStopOnTheConsole) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    std::string errada = chave;
    // Adds one to the last check digit modulo 10 ('9' becomes '0'), so the altered key always
    // fails its check.
    errada[43] = static_cast<char>('0' + (errada[43] - '0' + 1) % 10);
    // One unit past the current date-time value, which the expected message treats as a future
    // closing date.
    const std::string amanha = FormatarDataHora("dd/mm/yyyy", TDateTime{Agora().valor + 1});
    struct Caso {
        std::vector<std::string> argumentos;
        std::string mensagem;
    };
    // "  curta demais " is 15 characters raw but 12 trimmed: the length rule counts the trimmed
    // text while the message quotes the raw value. 256 x's is one over the 255 limit.
    const Caso casos[] = {
        {{"/CANCELAR", errada, protocolo, "Carga desistida pelo cliente"},
         "Chave de acesso com digito verificador invalido: " + errada},
        {{"/CANCELAR", chave, protocolo, "  curta demais "},
         "Justificativa deve ter de 15 a 255 caracteres (tem 12): '  curta demais '"},
        {{"/CANCELAR", chave, protocolo, std::string(256, 'x')},
         "Justificativa deve ter de 15 a 255 caracteres (tem 256)"},
        {{"/ENCERRAR", errada, protocolo, teste::DataDeHoje(), "43", "4314902"},
         "Chave de acesso com digito verificador invalido: " + errada},
        {{"/ENCERRAR", chave, protocolo, amanha, "43", "4314902"},
         "Data de Encerramento no futuro: " + amanha},
        {{"/ENCERRAR", chave, protocolo, "04/03/2024", "43", "4314902"},
         "Data de Encerramento 04/03/2024 anterior a emissao do MDF-e em"},
        {{"/ENCERRAR", chave, protocolo, teste::DataDeHoje(), "43", "3550308"},
         "Codigo do municipio de encerramento 3550308 nao pertence a UF 43"},
        {{"/CONSULTARMDFE", errada}, "Chave de acesso com digito verificador invalido: " + errada},
        {{"/INCLUIRCONDUTOR", errada, "Carlos Alberto Nunes", kCondutor},
         "Chave de acesso com digito verificador invalido: " + errada},
        {{"/INCLUIRCONDUTOR", chave, "Carlos Alberto Nunes", "11144477736"},
         "CPF do condutor invalido: '11144477736'"},
        {{"/INCLUIRCONDUTOR", chave, "C", kCondutor},
         "Nome do condutor deve ter de 2 a 60 caracteres: 'C'"},
        {{"/INCLUIRDFE", chave, "12x", InclusaoValida()},
         "Protocolo informado incorretamente: 12x"},
        {{"/NAOENCERRADOS", "12345678000194"},
         "CNPJ ou CPF do emitente informado incorretamente: 12345678000194"},
    };
    // Snapshot of the simulator's calls. Argument faults must print [ERRO] on the console, write
    // no resultado.txt and make no call, so the file is removed before each run and the calls are
    // compared afterwards.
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

TEST_F(InclusoesTest, NotClosedManifestsAreListedUntilEachIsClosed) {
    teste::Simulador sim;
    Configurar(sim);
    inst.Executar({"/NAOENCERRADOS"});
    EXPECT_EQ(Comando(Resultado()), "NAOENCERRADOS");
    EXPECT_EQ(Mensagem(), "112-Consulta não encerrados não localizou MDF-e nessa situação")
        << Resultado();
    // find("\r\n") + 2 equals the size only when the first CRLF ends the file, so the answer is
    // exactly one line.
    EXPECT_EQ(Resultado().find("\r\n") + 2, Resultado().size()) << Resultado();

    std::vector<std::pair<std::string, std::string>> autorizados;
    // After each authorisation the listing must show one header line plus one line per manifest in
    // issuance order, each with its key and, in column 6, its protocol.
    for (const int numero : {1523, 7201, 7202}) {
        autorizados.push_back(Autorizar(sim, numero));
        // The issuer's CNPJ is accepted here, while the argument test expects 12345678000194 to be
        // refused.
        inst.Executar({"/NAOENCERRADOS", "12345678000195"});
        const std::vector<std::string> linhas = Linhas(Resultado());
        ASSERT_EQ(linhas.size(), autorizados.size() + 1) << Resultado();
        EXPECT_EQ(Mensagem(linhas[0]),
                  "111-Consulta não encerrados localizou MDF-e nessa situação");
        for (std::size_t i = 0; i < autorizados.size(); ++i) {
            EXPECT_EQ(Comando(linhas[i + 1]), "NAOENCERRADOS");
            EXPECT_EQ(Chave(linhas[i + 1]), autorizados[i].first);
            EXPECT_EQ(Mensagem(linhas[i + 1]), "MDF-e nao encerrado");
            EXPECT_EQ(Coluna6(linhas[i + 1]), autorizados[i].second);
        }
    }
    // The log keeps the answer's line only.
    const std::string log = LerTudo(inst.Caminho("travio.log"));
    // The listing's per-manifest lines must not reach travio.log.
    EXPECT_EQ(log.find("MDF-e nao encerrado"), std::string::npos) << log;

    // Each closed with only its key, the last by a carrier other than its issuer.
    for (std::size_t i = 0; i < autorizados.size(); ++i) {
        // The protocol is empty so it comes from the stored record. Only the last manifest adds
        // -TERCEIRO, and only its signed event may carry indEncPorTerceiro 1.
        std::vector<std::string> argumentos{
            "/ENCERRAR", autorizados[i].first, "", teste::DataDeHoje(), "43", "4314902"};
        if (i + 1 == autorizados.size()) {
            argumentos.push_back("-TERCEIRO");
        }
        inst.Executar(argumentos);
        ASSERT_EQ(Mensagem().rfind("135-", 0), 0u) << Resultado();
        const std::string assinado =
            LerTudo(inst.Caminho("salvar/" + autorizados[i].first + "-1-Enc.xml"));
        EXPECT_NE(assinado.find("<nProt>" + autorizados[i].second + "</nProt>"), std::string::npos);
        EXPECT_EQ(assinado.find("<indEncPorTerceiro>1</indEncPorTerceiro></evEncMDFe>") !=
                      std::string::npos,
                  i + 1 == autorizados.size())
            << assinado;
        // The evEncMDFe element is extracted into detalhe.xml and validated with xmllint; status 0
        // means it matches the schema.
        const auto detalhe = teste::ValidarArquivoComXmllint(
            "evEncMDFe_v3.00.xsd",
            teste::ExtrairElemento(
                LerTudo(inst.Caminho("salvar/" + autorizados[i].first + "-1-Enc.xml")), "evEncMDFe",
                inst.Caminho("detalhe.xml")));
        EXPECT_EQ(detalhe.status, 0) << detalhe.saida;
    }
    inst.Executar({"/NAOENCERRADOS"});
    EXPECT_EQ(Mensagem().rfind("112-", 0), 0u) << Resultado();
    EXPECT_EQ(Resultado().find("\r\n") + 2, Resultado().size()) << Resultado();
}

// Keys and protocols of the answer go to the result file: an answer that holds anything else
// lists nothing.
TEST_F(InclusoesTest, NotClosedAnswerWithValuesOfAnotherFormListsNothing) {
    teste::Simulador sim;
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    const std::string falha = "WebService mdfeConsNaoEnc Invativo ou Inoperante. Tente novamente.";
    // Each edit rewrites the simulator's answer by pattern, one setting a key that is not digits
    // and one a two-digit protocol. Either must turn the answer into the failure message, with two
    // result lines and no listing line.
    for (const std::string edicao : {"<chMDFe>[0-9]+</chMDFe>=><chMDFe>../../etc/passwd</chMDFe>",
                                     "<nProt>[0-9]+</nProt>=><nProt>12</nProt>"}) {
        sim.Simctl({"misbehave", "--service", "nonclosed", "--mode", "edit", "--text", edicao});
        inst.Executar({"/NAOENCERRADOS"});
        EXPECT_EQ(Mensagem().rfind(falha, 0), 0u) << Resultado();
        EXPECT_EQ(Linhas(Resultado()).size(), 2u) << Resultado();
        EXPECT_EQ(Resultado().find("MDF-e nao encerrado"), std::string::npos) << Resultado();
    }
}

// The run dies while the authority registers the event; the rerun finds it registered and ends
// with its record, not with a second registration.
TEST_F(InclusoesTest, RunKilledDuringAnEventEndsWithOneRegistration) {
    struct Caso {
        std::string nome;
        std::string tipo;
        std::vector<std::string> comando;  // after the key
    };
    // The simulator is started with --consult-events response; the rerun must then find the event
    // the stopped run left registered.
    teste::Simulador sim({"--consult-events", "response"});
    Configurar(sim);
    const auto [chave, protocolo] = Autorizar(sim);
    const Caso casos[] = {
        {"IncCondutor", "110114", {"/INCLUIRCONDUTOR", "Carlos Alberto Nunes", kCondutor}},
        {"IncDFe", "110115", {"/INCLUIRDFE", protocolo, InclusaoValida()}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Command first, then the key, then the remaining arguments of the case.
        std::vector<std::string> argumentos{caso.comando[0], chave};
        argumentos.insert(argumentos.end(), caso.comando.begin() + 1, caso.comando.end());
        // The 30-second delay on the event service outlasts the 4-second run limit, so the run is
        // stopped while the call is pending, yet the simulator already counts one registration.
        // resultado.txt is removed so a stale line cannot pass.
        sim.Simctl({"misbehave", "--service", "event", "--mode", "delay", "--seconds", "30"});
        fs::remove(inst.Caminho("resultado.txt"));
        const auto morta = inst.Executar(argumentos, {}, std::chrono::seconds(4));
        ASSERT_TRUE(morta.excedeuTempo) << morta.saida;
        ASSERT_EQ(Registrados(sim, chave, caso.tipo), 1u);
        sim.Simctl({"clear"});

        // The rerun must end with 135 without registering again. There is still one event of the
        // type, its protocol appears in the simulator's state, and it is stored at sequence 1.
        inst.Executar(argumentos);
        EXPECT_EQ(Mensagem(), "135-Evento registrado e vinculado a MDF-e") << Resultado();
        const std::string evento = Coluna6();
        ASSERT_EQ(evento.size(), 15u) << Resultado();
        EXPECT_EQ(Registrados(sim, chave, caso.tipo), 1u);
        EXPECT_NE(sim.Simctl({"show", chave}).find(evento), std::string::npos);
        teste::ConferirEventoArmazenado(
            inst, chave, 1, caso.nome,
            caso.nome == "IncCondutor" ? "evIncCondutorMDFe_v3.00.xsd"
                                       : "evInclusaoDFeMDFe_v3.00.xsd",
            caso.nome == "IncCondutor" ? "evIncCondutorMDFe" : "evIncDFeMDFe", evento);

        // Once more: the registration stands, nothing is registered again.
        inst.Executar(argumentos);
        // A third run returns the same event protocol and still registers nothing.
        EXPECT_EQ(Coluna6(), evento) << Resultado();
        EXPECT_EQ(Registrados(sim, chave, caso.tipo), 1u);
    }
}

}  // namespace
}  // namespace travio
