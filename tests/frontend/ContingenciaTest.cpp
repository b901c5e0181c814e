/*
 * Tests issuing in contingency against the simulator and transmitting later. A run of /EMITIRMDF
 * with -CONTINGENCIA, or with a txt whose form field is 2, signs the manifest and leaves it under
 * salvar/pendentes with no request going out. /STATUS then warns of what is waiting, and
 * /TRANSMITIR sends the pending manifests, alone or by key, and clears each authorised one. The
 * fixture builds numbered copies of the example with an emission time relative to now and reads
 * the fixed columns of resultado.txt. Each test calls Configurar before its first run so that the
 * runs reach its own simulator.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/Charset.h"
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

// Path of the example txt; each Manifesto call reads it afresh and rewrites only the number,
// emission time and plate.
const std::string kExemplo = teste::CaminhoExemplo();

// Issues in contingency against the simulator and transmits later. The emission time of each
// manifest is set relative to now, so that the deadline's notices can be reached.
class ContingenciaTest : public ::testing::Test {
  protected:
    // Points the installation's web service section at this simulator, with 5 passed as the
    // simulator section's time limit, and installs the issuer certificate the signature needs.
    void Configurar(const teste::Simulador& sim) {
        inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) +
                                sim.SecaoWebService(5));
        inst.InstalarCertificado("emitente.pfx");
    }
    // The clock of UTC-3 `horas` hours ago, as dhEmi carries it.
    static std::string EmitidoHa(int horas) {
        // Taking three hours off the UTC instant and printing it as UTC gives the wall clock at
        // -03:00, with the seconds forced to 00. With horas = 2 at 15:47 UTC: 15:47 - 5 h = 10:47,
        // printed as 10:47:00-03:00, which is 12:47 -03:00 minus two hours.
        const std::time_t instante = std::time(nullptr) - 3 * 3600 - horas * 3600;
        std::tm t{};
        gmtime_r(&instante, &t);
        char texto[32];
        std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:00-03:00", &t);
        return texto;
    }
    // "dd/mm/yyyy hh:nn" of that emission plus 168 hours.
    static std::string Prazo(const std::string& dhEmi) {
        std::tm t{};
        // Only the first 19 characters are parsed, so the offset is dropped and the wall clock is
        // treated as UTC by timegm; the deadline therefore comes out in the same -03:00 wall
        // clock. 2024-03-05T08:30:00-03:00 plus 168 h gives 12/03/2024 08:30.
        strptime(dhEmi.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &t);
        std::time_t instante = timegm(&t) + 168 * 3600;
        gmtime_r(&instante, &t);
        char texto[32];
        std::strftime(texto, sizeof texto, "%d/%m/%Y %H:%M", &t);
        return texto;
    }
    // The example under another number and tractor plate, with its numeric code fixed (so a
    // rerun has the same key) and the emission given.
    std::string Manifesto(int numero, const std::string& dhEmi,
                          const std::string& placa = "IWA3B45") const {
        // Number and plate both go into the file name, so two variants of the same number, as the
        // refusal test writes, do not overwrite each other.
        const std::string nome =
            inst.Caminho("mdfe-" + std::to_string(numero) + "-" + placa + ".txt");
        std::string texto = LerTudo(kExemplo);
        // Each value is matched together with its neighbouring fields, so only that occurrence
        // changes; the numeric code 48213576 stays, which keeps the key the same for a given
        // number, emission and form.
        texto = Substituir(texto, "|1523|48213576|", "|" + std::to_string(numero) + "|48213576|");
        texto = Substituir(texto, "|2024-03-05T08:30:00-03:00|", "|" + dhEmi + "|");
        texto = Substituir(texto, "|CAV01|IWA3B45|", "|CAV01|" + placa + "|");
        teste::GravarTudo(nome, texto);
        return nome;
    }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    // The result line has fixed columns: command at 22 (width 16), key at 38 (44), message at 83
    // (100) and protocol at 203 (18). Command, message and protocol are trimmed, and the message
    // is turned from ANSI into UTF-8 so it compares with literals in this file.
    static std::string Comando(const std::string& linha) { return Aparar(linha.substr(22, 16)); }
    static std::string Chave(const std::string& linha) { return linha.substr(38, 44); }
    static std::string Mensagem(const std::string& linha) {
        return AnsiParaUtf8(Aparar(linha.substr(83, 100)));
    }
    static std::string Protocolo(const std::string& linha) { return Aparar(linha.substr(203, 18)); }
    // The outcome lines of a result file, without their continuation lines.
    static std::vector<std::string> Linhas(const std::string& texto) {
        std::vector<std::string> linhas;
        for (std::size_t inicio = 0; inicio < texto.size();) {
            const auto fim = texto.find("\r\n", inicio);
            const std::string linha = texto.substr(inicio, fim - inicio);
            if (linha.size() > 40 && linha[0] == '[') {
                linhas.push_back(linha);
            }
            inicio = fim == std::string::npos ? texto.size() : fim + 2;
        }
        return linhas;
    }
    // Blanks are stripped from both sides, because folding a long message into continuation lines
    // moves them.
    static bool Contem(const std::string& texto, const std::string& trecho) {
        return teste::SemBrancos(texto).find(teste::SemBrancos(trecho)) != std::string::npos;
    }
    // A pending manifest is stored as its key followed by "-2.xml".
    std::string Pendente(const std::string& chave) const {
        return inst.Caminho("salvar/pendentes/" + chave + "-2.xml");
    }
    std::string TextoDoPdf(const std::string& chave) const {
        return teste::Executar({"pdftotext", inst.Caminho("pdf/" + chave + ".pdf"), "-"}).saida;
    }
    // Returns the text from "<infMDFe" through the end of "</infMDFe>" (10 characters), or an
    // empty string when either tag is absent. Comparing only this part leaves out the signature
    // and any protocol wrapper.
    static std::string InfMDFe(const std::string& xml) {
        const auto inicio = xml.find("<infMDFe");
        const auto fim = xml.find("</infMDFe>");
        return inicio == std::string::npos || fim == std::string::npos
                   ? std::string()
                   : xml.substr(inicio, fim + 10 - inicio);
    }

    // Each test gets its own installation folder; every path above is built from it.
    Instalacao inst;
};

TEST_F(ContingenciaTest, IssuedWithoutTheServiceAndTransmittedUnchangedWhenItIsBack) {
    teste::Simulador sim;
    // The service section is written before the outage rule is set, so only the rule keeps the
    // service away.
    Configurar(sim);
    // The service is down: whatever reached it would be told so.
    sim.Simctl({"misbehave", "--service", "all", "--mode", "stop", "--forever"});
    const std::string dhEmi = EmitidoHa(2);
    const std::string txt = Manifesto(8001, dhEmi);
    // The option makes the run issue in contingency instead of sending.
    inst.Executar({"/EMITIRMDF", txt, "-CONTINGENCIA"});
    const std::string linha = Resultado();
    const std::string chave = Chave(linha);
    EXPECT_EQ(Comando(linha), "EMITIRMDF") << linha;
    // Index 34 of the key is the emission form digit, after state, year and month, CNPJ, model,
    // series and number; 2 marks contingency.
    EXPECT_EQ(chave[34], '2') << linha;
    EXPECT_EQ(Mensagem(linha), "Emitido em contingencia; transmitir ate " + Prazo(dhEmi)) << linha;
    // Nothing was sent, so the protocol column stays blank.
    EXPECT_EQ(Protocolo(linha), "") << linha;
    // The simulator's call log must be empty even though the stop rule would have answered any
    // request.
    EXPECT_EQ(Aparar(sim.Simctl({"calls"})), "") << "no request may go out";

    const std::string pendente = Pendente(chave);
    ASSERT_TRUE(fs::exists(pendente)) << linha;
    const std::string assinado = LerTudo(pendente);
    EXPECT_NE(assinado.find("<tpEmis>2</tpEmis>"), std::string::npos);
    // The pending file must already pass the document schema and carry a signature the test CA
    // verifies, since it is sent later unchanged.
    auto schema = teste::Executar({"xmllint", "--noout", "--schema",
                                   std::string(TRAVIO_SCHEMAS_DIR) + "/mdfe_v3.00.xsd", pendente});
    EXPECT_EQ(schema.status, 0) << schema.saida;
    auto assinatura = teste::Executar({"xmlsec1", "--verify", "--trusted-pem",
                                       teste::PastaCertificadosTeste() + "/ca.pem", "--id-attr:Id",
                                       "http://www.portalfiscal.inf.br/mdfe:infMDFe", pendente});
    EXPECT_EQ(assinatura.status, 0) << assinatura.saida;
    const std::string impresso = TextoDoPdf(chave);
    // The blanks of the PDF text do not matter because Contem strips them.
    EXPECT_TRUE(Contem(impresso, "EMITIDO EM CONTINGÊNCIA")) << impresso;
    // The QR code leads to the key issued in contingency, in the normal form (no "&sign=").
    const std::string pagina = inst.Caminho("pagina");
    // Renders the first page at 300 dpi into pagina.png (-singlefile drops the page suffix) so
    // zbarimg can decode the QR code.
    teste::Executar({"pdftoppm", "-r", "300", "-png", "-singlefile",
                     inst.Caminho("pdf/" + chave + ".pdf"), pagina});
    const std::string codigos = teste::Executar({"zbarimg", "--quiet", pagina + ".png"}).saida;
    EXPECT_NE(codigos.find("QR-Code:https://dfe-portal.svrs.rs.gov.br/mdfe/qrCode?chMDFe=" + chave +
                           "&tpAmb=2\n"),
              std::string::npos)
        << codigos;

    // The status tells the carrier what waits.
    inst.Executar({"/STATUS"});
    // The warning counts the single pending manifest.
    EXPECT_TRUE(Contem(Resultado(),
                       "Aviso: 1 MDF-e emitido(s) em contingencia aguardando "
                       "transmissao"))
        << Resultado();

    // Clearing the simulator lifts the stop rule so the transmission can be authorised.
    sim.Simctl({"clear"});
    // Without a key, every pending manifest is sent.
    inst.Executar({"/TRANSMITIR"});
    const std::string transmitido = Resultado();
    EXPECT_EQ(Comando(transmitido), "TRANSMITIR") << transmitido;
    EXPECT_EQ(Chave(transmitido), chave) << transmitido;
    EXPECT_EQ(Mensagem(transmitido), "100-Autorizado o uso do MDF-e") << transmitido;
    // Only one outcome line, and no deadline text: two hours is far from the 168-hour limit.
    EXPECT_EQ(Linhas(transmitido).size(), 1u) << transmitido;
    EXPECT_FALSE(Contem(transmitido, "prazo")) << transmitido;
    // An authorised manifest leaves the pending folder.
    EXPECT_FALSE(fs::exists(pendente));
    // The authority got the manifest exactly as it was signed and printed.
    EXPECT_EQ(InfMDFe(sim.Simctl({"xml", chave})), InfMDFe(assinado));
    const std::string processado = LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml"));
    EXPECT_EQ(InfMDFe(processado), InfMDFe(assinado));
    // The processed XML wraps the same signed part together with the protocol the result line
    // reported.
    EXPECT_NE(processado.find("<nProt>" + Protocolo(transmitido) + "</nProt>"), std::string::npos);
    const std::string reimpresso = TextoDoPdf(chave);
    // The reprinted DAMDFE drops the contingency mark and shows the protocol instead.
    EXPECT_FALSE(Contem(reimpresso, "CONTINGÊNCIA")) << reimpresso;
    EXPECT_TRUE(Contem(reimpresso, Protocolo(transmitido))) << reimpresso;

    // A second run with nothing pending answers with a message and no key.
    inst.Executar({"/TRANSMITIR"});
    EXPECT_EQ(Mensagem(Resultado()), "Nenhum MDF-e emitido em contingencia aguarda transmissao");
}

TEST_F(ContingenciaTest, RefusedManifestStaysPendingUntilTheCorrectedOneTakesItsPlace) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string dhEmi = EmitidoHa(1);
    // 8011 will be refused and 8012 authorised; both share the emission time and differ only in
    // number.
    const std::string recusado = Manifesto(8011, dhEmi);
    inst.Executar({"/EMITIRMDF", recusado, "-CONTINGENCIA"});
    const std::string chaveRecusada = Chave(Resultado());
    inst.Executar({"/EMITIRMDF", Manifesto(8012, dhEmi), "-CONTINGENCIA"});
    const std::string chaveAceita = Chave(Resultado());

    inst.Executar({"/STATUS"});
    // With more than one pending, the warning also tells when the oldest was issued.
    EXPECT_TRUE(Contem(Resultado(),
                       "Aviso: 2 MDF-e emitido(s) em contingencia aguardando "
                       "transmissao (/TRANSMITIR); o mais antigo emitido em"))
        << Resultado();

    // The first reception refuses; the keys go in order.
    sim.Simctl({"misbehave", "--service", "reception", "--mode", "stop", "--code", "611", "--text",
                "Rejeicao: Placa do veiculo invalida"});
    // The keys differ only in the number field, so 8011 sorts first and meets the single refusal.
    inst.Executar({"/TRANSMITIR"});
    const auto linhas = Linhas(Resultado());
    ASSERT_EQ(linhas.size(), 2u) << Resultado();
    EXPECT_EQ(Chave(linhas[0]), chaveRecusada);
    // rfind(..., 0) == 0 means the message starts with "ERRO: ".
    EXPECT_EQ(Mensagem(linhas[0]).rfind("ERRO: ", 0), 0u) << linhas[0];
    EXPECT_TRUE(Contem(linhas[0], "Placa do veiculo invalida")) << Resultado();
    // The refused manifest stays on disk while the authorised one is cleared, as the next checks
    // show.
    EXPECT_TRUE(Contem(Resultado(), "Aviso: o MDF-e recusado continua pendente em contingencia"))
        << Resultado();
    EXPECT_EQ(Chave(linhas[1]), chaveAceita);
    EXPECT_EQ(Mensagem(linhas[1]), "100-Autorizado o uso do MDF-e") << linhas[1];
    EXPECT_TRUE(fs::exists(Pendente(chaveRecusada)));
    EXPECT_FALSE(fs::exists(Pendente(chaveAceita)));

    // A different content of a pending manifest that was not refused is no correction.
    inst.Executar({"/EMITIRMDF", Manifesto(8012, dhEmi, "QQA1B23"), "-CONTINGENCIA"});
    // Reissuing an authorised number with another plate is refused, not taken as a correction.
    EXPECT_EQ(Mensagem(Resultado()).rfind("ERRO: O MDF-e serie 1 numero 8012 ja foi autorizado", 0),
              0u)
        << Resultado();

    // Nor is one of a manifest still waiting: its DAMDFE is on the road.
    inst.Executar({"/EMITIRMDF", Manifesto(8013, dhEmi), "-CONTINGENCIA"});
    const std::string chaveEsperando = Chave(Resultado());
    // 8013 is still pending and not refused; the same number with another plate must be turned
    // away with the differing fields listed.
    inst.Executar({"/EMITIRMDF", Manifesto(8013, dhEmi, "QQA1B23"), "-CONTINGENCIA"});
    EXPECT_TRUE(Contem(Resultado(),
                       "ERRO: O MDF-e serie 1 numero 8013 foi emitido em contingencia "
                       "com outro conteudo e aguarda transmissao (chave " +
                           chaveEsperando + "); difere em: "))
        << Resultado();
    // The refused reissue leaves the pending file untouched.
    EXPECT_EQ(LerTudo(Pendente(chaveEsperando)).find("QQA1B23"), std::string::npos);

    // Corrected under the same number and series, in the same form: it replaces the refused one.
    inst.Executar({"/EMITIRMDF", Manifesto(8011, dhEmi, "QQA1B23"), "-CONTINGENCIA"});
    // Same number, series, numeric code, emission and form give the same key as the refused one,
    // so the corrected manifest takes the refused file's place and is sent under chaveRecusada.
    EXPECT_EQ(Mensagem(Resultado()).rfind("Emitido em contingencia", 0), 0u) << Resultado();
    inst.Executar({"/TRANSMITIR", chaveRecusada});
    EXPECT_EQ(Mensagem(Resultado()), "100-Autorizado o uso do MDF-e") << Resultado();
    // The authority now holds the corrected plate.
    EXPECT_NE(sim.Simctl({"xml", chaveRecusada}).find("QQA1B23"), std::string::npos);
    EXPECT_FALSE(fs::exists(Pendente(chaveRecusada)));
}

TEST_F(ContingenciaTest, TransmissionNearAndPastTheDeadlineSaysSo) {
    teste::Simulador sim;
    Configurar(sim);
    const struct {
        int horas;
        std::string aviso;
    } casos[] = {
        {140, ""},
        {150, "Aviso: o prazo para transmitir o MDF-e emitido em contingencia termina em "},
        {170,
         "Aviso: o prazo de 168 horas para transmitir o MDF-e emitido em contingencia "
         "terminou em "},
    };
    // Each case takes its own number so that no manifest is already pending or authorised under
    // it.
    int numero = 8021;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.horas);
        const std::string dhEmi = EmitidoHa(caso.horas);
        inst.Executar({"/EMITIRMDF", Manifesto(numero++, dhEmi), "-CONTINGENCIA"});
        const std::string chave = Chave(Resultado());
        // The issue itself already tells a deadline that is near or gone.
        EXPECT_EQ(Contem(Resultado(), "Aviso: o prazo"), !caso.aviso.empty()) << Resultado();
        EXPECT_TRUE(Contem(Resultado(), caso.aviso + Prazo(dhEmi))) << Resultado();
        // Sending by key transmits only this case's manifest.
        inst.Executar({"/TRANSMITIR", chave});
        const std::string linha = Resultado();
        EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
        // A late or near transmission is still authorised, and its line repeats the notice with
        // the same deadline.
        if (caso.aviso.empty()) {
            EXPECT_FALSE(Contem(linha, "prazo")) << linha;
        } else {
            EXPECT_TRUE(Contem(linha, caso.aviso + Prazo(dhEmi))) << linha;
        }
    }
}

TEST_F(ContingenciaTest, TransmissionKilledMidwayIsCompletedByARerunOfTheIssue) {
    teste::Simulador sim;
    Configurar(sim);
    // Three hours back keeps the deadline far away, so no notice enters the lines checked below.
    const std::string txt = Manifesto(8031, EmitidoHa(3));
    inst.Executar({"/EMITIRMDF", txt, "-CONTINGENCIA"});
    const std::string chave = Chave(Resultado());
    const std::string assinado = LerTudo(Pendente(chave));
    // The authority authorises it, and the run is killed while waiting for the answer.
    sim.Simctl({"misbehave", "--service", "reception", "--mode", "delay", "--seconds", "30"});
    // The 3-second limit is shorter than the 30-second delay, so the run is killed before the
    // answer arrives.
    const auto morto = inst.Executar({"/TRANSMITIR", chave}, {}, std::chrono::seconds(3));
    EXPECT_TRUE(morto.excedeuTempo) << morto.saida;
    // The simulator authorised the manifest although the run never learnt it.
    EXPECT_NE(sim.Simctl({"show", chave}).find("\"cstat\": 100"), std::string::npos);
    // With no answer read, the manifest is still pending.
    ASSERT_TRUE(fs::exists(Pendente(chave)));

    // The same file, run again without the option, names the manifest issued in contingency.
    sim.Simctl({"clear"});
    // The txt still gives the normal form, yet the run returns the contingency key and authorises
    // it; the pending file and the processed XML below show the signed content was the one used.
    inst.Executar({"/EMITIRMDF", txt});
    const std::string linha = Resultado();
    EXPECT_EQ(Chave(linha), chave) << linha;
    EXPECT_EQ(Mensagem(linha), "100-Autorizado o uso do MDF-e") << linha;
    EXPECT_FALSE(Protocolo(linha).empty()) << linha;
    EXPECT_FALSE(fs::exists(Pendente(chave)));
    EXPECT_EQ(InfMDFe(LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml"))), InfMDFe(assinado));
    EXPECT_TRUE(Contem(TextoDoPdf(chave), Protocolo(linha)));
    // One authorisation: the second reception was a duplicate.
    EXPECT_EQ(sim.Simctl({"calls", "--service", "reception"}).find("\t539\t"), std::string::npos);

    // Once more, with or without the option: the stored record answers, without a request.
    for (const std::vector<std::string>& argumentos :
         {std::vector<std::string>{"/EMITIRMDF", txt},
          std::vector<std::string>{"/EMITIRMDF", txt, "-CONTINGENCIA"}}) {
        // The call log is captured before each run; an unchanged log afterwards shows that no
        // request went out.
        const std::string antes = sim.Simctl({"calls"});
        inst.Executar(argumentos);
        EXPECT_EQ(Chave(Resultado()), chave) << Resultado();
        EXPECT_EQ(Protocolo(Resultado()), Protocolo(linha)) << Resultado();
        EXPECT_TRUE(Contem(Resultado(), "resultado do registro armazenado, sem novo envio"))
            << Resultado();
        EXPECT_EQ(sim.Simctl({"calls"}), antes);
    }
}

TEST_F(ContingenciaTest, TxtThatGivesTheContingencyFormIsIssuedSoWithoutTheOption) {
    teste::Simulador sim;
    Configurar(sim);
    const std::string dhEmi = EmitidoHa(0);
    const std::string txt = Manifesto(8041, dhEmi);
    // The field after the emission time is the form; changing 1 to 2 asks for contingency from the
    // txt itself, and the ASSERT makes sure the replacement took.
    teste::GravarTudo(txt, Substituir(LerTudo(txt), "|" + dhEmi + "|1|", "|" + dhEmi + "|2|"));
    ASSERT_NE(LerTudo(txt).find("|" + dhEmi + "|2|"), std::string::npos);
    inst.Executar({"/EMITIRMDF", txt});
    const std::string linha = Resultado();
    EXPECT_EQ(Mensagem(linha), "Emitido em contingencia; transmitir ate " + Prazo(dhEmi)) << linha;
    // The key carries form 2 although no -CONTINGENCIA was given.
    EXPECT_EQ(Chave(linha)[34], '2') << linha;
    EXPECT_TRUE(fs::exists(Pendente(Chave(linha))));
    EXPECT_EQ(Aparar(sim.Simctl({"calls"})), "");
}

TEST_F(ContingenciaTest, ConfiguredContingencyFormStillReachesTheAuthoriser) {
    teste::Simulador sim;
    // FormaEmissao=2 is inserted right after the [Geral] header; the ASSERT makes sure that header
    // exists so the setting is really written.
    const std::string basica = Instalacao::ConfiguracaoBasica(inst.Pasta());
    ASSERT_NE(basica.find("[Geral]\r\n"), std::string::npos);
    inst.GravarConfiguracao(Substituir(basica, "[Geral]\r\n", "[Geral]\r\nFormaEmissao=2\r\n") +
                            sim.SecaoWebService(5));
    inst.InstalarCertificado("emitente.pfx");
    inst.Executar({"/STATUS"});
    // The status answer comes from the simulator, so a request reached the authoriser despite the
    // configured contingency form.
    EXPECT_EQ(Mensagem(Resultado()).rfind("107-", 0), 0u) << Resultado();
}

}  // namespace
}  // namespace travio
