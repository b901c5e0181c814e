/*
 * Checks the validation the program runs on a manifest before signing or sending it. Each case
 * edits today's example through plain text replacements in Gravar and runs /EMITIRMDF. It then
 * expects one error message, "ERRO: Validacao previa:" followed by every broken rule. No document
 * may appear under salvar, xml or pdf, and the simulator must record no call. Messages are read
 * whole from the message column of the outcome line and its continuation lines, and compared
 * through SemBrancos so wrapping does not matter. Other tests cover the README's full load, checks
 * turned off, and warnings that let an emission through.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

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
using teste::SemBrancos;

// Keys of the example as it lists them.
const std::string kCTe1 = "43240312345678000195570010000045211314578204";
const std::string kNFe1 = "43240387654321000198550010000881231102938470";
const std::string kNFe3 = "43240355666777000181550020000033101918273645";

// A CT-e key of the issuer with a right check digit, another than the example's.
std::string OutroCTe() {
    // The 43 digits keep the issuer's CNPJ and model 57, and DigitoVerificadorChave supplies the
    // 44th, so an NF-e slot holding this key fails only on its model.
    const std::string inicio = "4324031234567800019557001000004599131457820";
    return inicio + std::to_string(DigitoVerificadorChave(inicio).digito);
}

// An emission time `horas` away from now on the clock of -03:00, with that offset.
std::string DhEmiDaqui(int horas) {
    // Taking 3 hours off UTC and formatting with gmtime_r gives the wall clock at -03:00; horas =
    // -25 gives a time 25 hours before now, which then gets the fixed -03:00 suffix.
    const std::time_t instante = std::time(nullptr) - 3 * 3600 + horas * 3600;
    std::tm t{};
    gmtime_r(&instante, &t);
    // The formatted text is 25 characters, such as 2024-03-15T12:00:00-03:00, well inside 40.
    char texto[40];
    std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%S-03:00", &t);
    return texto;
}

class ValidacaoPreviaTest : public ::testing::Test {
  protected:
    // geral is inserted right after the [Geral] header, so its keys fall inside that section of
    // the basic configuration.
    void Configurar(const teste::Simulador& sim, const std::string& geral = "") {
        inst.GravarConfiguracao(Substituir(Instalacao::ConfiguracaoBasica(inst.Pasta()),
                                           "[Geral]\r\n", "[Geral]\r\n" + geral) +
                                sim.SecaoWebService(10));
    }
    std::string Resultado() const { return LerTudo(inst.Caminho("resultado.txt")); }
    // The message column of the outcome line and of its continuation lines, read whole.
    std::string MensagemCompleta() const {
        std::string mensagem;
        std::string texto = Resultado();
        size_t inicio = 0;
        while (inicio < texto.size()) {
            size_t fim = texto.find("\r\n", inicio);
            if (fim == std::string::npos) {
                fim = texto.size();
            }
            const std::string linha = texto.substr(inicio, fim - inicio);
            // Only lines longer than 83 characters have a message column; each gives columns 83 to
            // 182, and shorter lines add nothing.
            if (linha.size() > 83) {
                // Pieces are joined with no separator; the comparisons through SemBrancos make the
                // spacing irrelevant.
                mensagem += linha.substr(83, 100);
            }
            // Skips the CRLF; on a last line without one, fim is the size, so inicio passes it and
            // the loop ends.
            inicio = fim + 2;
        }
        return Aparar(mensagem);
    }
    // Each pair replaces only its first occurrence, in the order given, so a later pair sees
    // earlier edits. A pattern not found fails the test, but the remaining pairs are still
    // applied.
    std::string Gravar(const std::vector<std::pair<std::string, std::string>>& trocas) const {
        std::string texto = teste::TextoExemploDeHoje();
        for (const auto& [de, para] : trocas) {
            const auto posicao = texto.find(de);
            EXPECT_NE(posicao, std::string::npos) << de;
            if (posicao != std::string::npos) {
                texto.replace(posicao, de.size(), para);
            }
        }
        teste::GravarTudo(inst.Caminho("manifesto.txt"), texto);
        return inst.Caminho("manifesto.txt");
    }
    // Every file below PathSalvar that holds a document: the lock of the number is no document.
    std::vector<std::string> DocumentosEmSalvar() const {
        std::vector<std::string> achados;
        if (!fs::exists(inst.Caminho("salvar"))) {
            return achados;
        }
        for (const auto& item : fs::recursive_directory_iterator(inst.Caminho("salvar"))) {
            if (item.is_regular_file() && item.path().extension() != ".trava") {
                achados.push_back(item.path().string());
            }
        }
        return achados;
    }

    Instalacao inst;
};

TEST_F(ValidacaoPreviaTest, EachBrokenRuleStopsTheManifestBeforeItIsSignedOrSent) {
    teste::Simulador sim;
    Configurar(sim);
    inst.InstalarCertificado("emitente.pfx");
    struct Caso {
        std::vector<std::pair<std::string, std::string>> trocas;
        std::string esperado;
    };
    // Removing this trailer line leaves a tractor of tpRod 03 on its own, the 523 case.
    const std::string reboque =
        "INFMODAL.RODO.VEICREBOQUE|CAR01|IXB2C34|7200|30000|95|02|RS|98765432109\r\n";
    // The example's dhEmi as it stands in today's text, so the two time cases can replace it.
    const std::string emissao = teste::DhEmiDeHoje() + "-03:00";
    const std::string exemplo = teste::TextoExemploDeHoje();
    const auto inicioProduto = exemplo.find("PRODPRED|");
    const std::string produto =
        exemplo.substr(inicioProduto, exemplo.find("\r\n", inicioProduto) + 2 - inicioProduto);
    // The last case lists its qCTe edit first yet expects 252 first: the message follows the order
    // of the program's rule table, not the order of the edits.
    const Caso casos[] = {
        {{{"IDE|43|2|", "IDE|43|1|"}},
         "252-Ambiente do MDF-e (tpAmb 1) difere do ambiente configurado (Ambiente 2)"},
        {{{"|90220005|RS|", "|90220005|SC|"}},
         "247-UF do endereco do emitente (enderEmit UF SC) difere da UF do cUF 43 (RS)"},
        {{{kCTe1, kCTe1.substr(0, 43) + "5"}},
         "601-Chave de CT-e " + kCTe1.substr(0, 43) +
             "5 (municipio de descarga 1, CT-e 1): digito verificador invalido"},
        {{{kNFe1, kNFe1.substr(0, 43) + "1"}},
         "604-Chave de NF-e " + kNFe1.substr(0, 43) +
             "1 (municipio de descarga 1, NF-e 1): digito verificador invalido"},
        // A CT-e key in an NF-e slot.
        {{{kNFe3, OutroCTe()}},
         "604-Chave de NF-e " + OutroCTe() +
             " (municipio de descarga 2, NF-e 1): modelo 57 (esperado 55)"},
        {{{"|3509502|Campinas", "|4106902|Curitiba"}},
         "612-Municipio de descarga 4106902 (infMunDescarga 2) fora da UFFim SP"},
        {{{"|4305108|Caxias do Sul", "|4209102|Joinville"}},
         "Municipio de carregamento 4209102 (infMunCarrega 2) fora da UFIni RS"},
        {{{"IDE.INFPERCURSO|PR\r\n", ""}},
         "663-SC nao faz divisa com SP (UFIni RS, infPercurso SC, UFFim SP)"},
        {{{emissao, DhEmiDaqui(-25)}},
         "228-Data de emissao (dhEmi " + DhEmiDaqui(-25) + ") mais de 24 horas antes de agora"},
        {{{emissao, DhEmiDaqui(1)}},
         "212-Data de emissao (dhEmi " + DhEmiDaqui(1) + ") mais de 5 minutos depois de agora"},
        {{{"EMIT|12345678000195|", "EMIT|98765432000198|"}},
         "213-Raiz do CNPJ do emitente (emit 98765432000198) difere do CNPJ do certificado "
         "digital (12345678000195)"},
        {{{reboque, ""}},
         "523-Veiculo de tracao IWA3B45 e cavalo mecanico (tpRod 03) sem veiculo reboque"},
        {{{produto, ""}}, "725-Produto predominante (prodPred) obrigatorio para tpEmit 1"},
        {{{"|98765432100\r\n", "|98765432101\r\n"}},
         "CPF 98765432101 invalido (condutor 2 do veiculo de tracao 1 placa IWA3B45)"},
        {{{"AUTXML|44555666000181", "AUTXML|44555666000182"}},
         "CNPJ 44555666000182 invalido (autXML 1)"},
        {{{"TOT|2|0|3|", "TOT|2|0|5|"}}, "qNFe 5 difere do numero de NF-e (3)"},
        {{{kNFe3, kNFe1}},
         "Chave " + kNFe1 + " informada mais de uma vez (municipio de descarga 2, NF-e 1)"},
        {{{"|3509502|Campinas", "|3550308|Sao Paulo"}},
         "Municipio de descarga 3550308 informado mais de uma vez (infMunDescarga 1 e 2)"},
        {{{"|87654321000198|Ind", "|87654321000199|Ind"}},
         "CNPJ 87654321000199 invalido (contratante 1)"},
        // A later loading of another carrier's cargo, from one state to another.
        {{{"|Travio 3.1|RS|SP|", "|Travio 3.1|RS|SP||||1|"}},
         "703-Carregamento posterior (indCarregaPosterior 1) exige um municipio de carregamento "
         "e um de descarga (informados 2 e 2); 704-Carregamento posterior (indCarregaPosterior 1) "
         "exige UFIni igual a UFFim e diferente de EX (UFIni RS, UFFim SP); 707-Carregamento "
         "posterior (indCarregaPosterior 1) exige tpEmit 2 (transporte proprio), informado "
         "tpEmit 1"},
        // Every broken rule is named, in the order of the table.
        {{{"TOT|2|0|3|", "TOT|1|0|3|"}, {"IDE|43|2|", "IDE|43|1|"}},
         "252-Ambiente do MDF-e (tpAmb 1) difere do ambiente configurado (Ambiente 2); "
         "qCTe 1 difere do numero de CT-e (2)"},
    };
    for (const Caso& caso : casos) {
        // Gravar starts from the untouched example each time, so one case's edits never carry into
        // the next.
        const std::string txt = Gravar(caso.trocas);
        // Without this, a run that writes no outcome would be judged on the previous case's
        // message.
        fs::remove(inst.Caminho("resultado.txt"));
        const auto r = inst.Executar({"/EMITIRMDF", txt});
        const std::string descricao =
            caso.trocas.front().first + " -> " + caso.trocas.front().second;
        EXPECT_EQ(SemBrancos(MensagemCompleta()),
                  SemBrancos("ERRO: Validacao previa: " + caso.esperado))
            << descricao << "\n"
            << Resultado() << r.saida;
        EXPECT_EQ(DocumentosEmSalvar(), std::vector<std::string>()) << descricao;
        // xml and pdf may be missing or empty; either shows nothing was processed.
        EXPECT_TRUE(!fs::exists(inst.Caminho("xml")) || fs::is_empty(inst.Caminho("xml")));
        EXPECT_TRUE(!fs::exists(inst.Caminho("pdf")) || fs::is_empty(inst.Caminho("pdf")));
    }
    // Checked once after all cases: none of them reached the simulator.
    EXPECT_EQ(sim.Simctl({"calls"}), "");
}

// The full load of the README without the NCM of its product and without its payment.
TEST_F(ValidacaoPreviaTest, FullLoadWithoutNcmOrPaymentIsStopped) {
    teste::Simulador sim;
    Configurar(sim);
    inst.InstalarCertificado("emitente.pfx");
    // The input is the text block under the README's full load heading, from the line after the
    // opening ```text to the next fence.
    const std::string leiaMe = LerTudo(std::string(TRAVIO_SOURCE_DIR) + "/README.md");
    const std::size_t secao = leiaMe.find("### A full load under the 2025 rules");
    const std::string abertura = "```text\n";
    const std::size_t inicio = leiaMe.find(abertura, secao) + abertura.size();
    std::string texto = leiaMe.substr(inicio, leiaMe.find("```", inicio) - inicio);
    // The README's fixed emission time becomes today's, or the rule on old emission dates would be
    // reported as well.
    texto = Substituir(texto, teste::kDhEmiExemplo, teste::DhEmiDeHoje() + "-03:00");
    // Empties the product's NCM field while keeping the number of fields.
    texto = Substituir(texto, "||94036000|", "|||");
    std::string semPagamento;
    // Drops every line starting with INFMODAL.RODO.INFPAG, line end included, which removes the
    // payment for the 302 rule.
    for (size_t i = 0; i < texto.size();) {
        const size_t fim = texto.find('\n', i);
        const std::string linha = texto.substr(i, fim - i + 1);
        if (!linha.starts_with("INFMODAL.RODO.INFPAG")) {
            semPagamento += linha;
        }
        i = fim + 1;
    }
    teste::GravarTudo(inst.Caminho("lotacao.txt"), semPagamento);
    const auto r = inst.Executar({"/EMITIRMDF", inst.Caminho("lotacao.txt")});
    // Both expected rules end with the same description of the case, built once.
    const std::string lotacao = "carga lotacao (um documento transportado) com tpEmit 1";
    EXPECT_EQ(SemBrancos(MensagemCompleta()),
              SemBrancos("ERRO: Validacao previa: 301-NCM do produto predominante (prodPred NCM) "
                         "obrigatorio para " +
                         lotacao +
                         "; 302-Informacoes de pagamento do frete (infPag) "
                         "obrigatorias para " +
                         lotacao))
        << Resultado() << r.saida;
    EXPECT_EQ(DocumentosEmSalvar(), std::vector<std::string>());
    EXPECT_EQ(sim.Simctl({"calls"}), "");
}

TEST_F(ValidacaoPreviaTest, SettingZeroSendsWhatTheChecksWouldStop) {
    teste::Simulador sim;
    // Configurar puts ValidacaoPrevia=0 inside the [Geral] section.
    Configurar(sim, "ValidacaoPrevia=0\r\n");
    inst.InstalarCertificado("emitente.pfx");
    // The route skips Parana: only the checks know the map.
    const std::string txt = Gravar({{"IDE.INFPERCURSO|PR\r\n", ""}});
    const auto r = inst.Executar({"/EMITIRMDF", txt});
    EXPECT_EQ(MensagemCompleta(), "100-Autorizado o uso do MDF-e") << Resultado() << r.saida;
    // A reception call in the simulator's list shows the manifest was sent even though the route
    // skips a state.
    EXPECT_NE(sim.Simctl({"calls"}).find("reception"), std::string::npos);
}

TEST_F(ValidacaoPreviaTest, AutonomousCarrierIsWarnedAndIssued) {
    teste::Simulador sim;
    Configurar(sim);
    inst.InstalarCertificado("emitente.pfx");
    // The 2 added after the route marks an autonomous carrier (tpTransp 2), and the two fields
    // after the RNTRC are emptied. The second run below keeps those fields, and the 304 warning
    // disappears.
    const std::string txt =
        Gravar({{"|Travio 3.1|RS|SP|", "|Travio 3.1|RS|SP|2|"},
                {"RODO|12345678|123456789012|12345678000195|", "RODO|12345678|||"}});
    const auto r = inst.Executar({"/EMITIRMDF", txt});
    const std::string resultado = Resultado();
    // The message begins with code 100, so the warnings below did not stop the emission.
    EXPECT_EQ(resultado.substr(83, 30), "100-Autorizado o uso do MDF-e ") << resultado << r.saida;
    const std::string pagamento =
        "Aviso: 303-Informacoes de pagamento do frete com dados bancarios (infPag) exigidas "
        "para transportador autonomo (tpTransp 2) com RNTRC 12345678";
    const std::string ciot =
        "Aviso: 304-CIOT (infCIOT) exigido para transportador autonomo (tpTransp 2) com RNTRC "
        "12345678";
    const std::string mensagem = SemBrancos(MensagemCompleta());
    EXPECT_NE(mensagem.find(SemBrancos(pagamento)), std::string::npos) << resultado;
    EXPECT_NE(mensagem.find(SemBrancos(ciot)), std::string::npos) << resultado;
    // The warnings must reach the log as well as the outcome.
    const std::string log = SemBrancos(LerTudo(inst.Caminho("travio.log")));
    EXPECT_NE(log.find(SemBrancos(pagamento)), std::string::npos) << log;
    EXPECT_NE(log.find(SemBrancos(ciot)), std::string::npos) << log;

    // With a CIOT only the payment rule is left to warn about.
    inst.Executar({"/EMITIRMDF",
                   Gravar({{"|Travio 3.1|RS|SP|", "|Travio 3.1|RS|SP|2|"}, {"|1523|", "|1524|"}})});
    EXPECT_NE(MensagemCompleta().find("Aviso: 303-"), std::string::npos) << Resultado();
    EXPECT_EQ(MensagemCompleta().find("Aviso: 304-"), std::string::npos) << Resultado();
}

}  // namespace
}  // namespace travio
