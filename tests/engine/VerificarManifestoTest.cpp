#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/Configuracoes.h"
#include "document/CTeR.h"
#include "document/ChaveAcesso.h"
#include "document/Estados.h"
#include "document/Fronteiras.h"
#include "engine/ValidacaoPrevia.h"
#include "import/ImportadorTXT.h"
#include "support/Exemplo.h"
#include "support/ManifestoCompleto.h"
#include "support/PastaTemporaria.h"

namespace travio {
namespace {

// Seconds since the epoch of a manifest's emission time, as the checks read it.
std::time_t Emissao(const TCTe& m) {
    const long fuso = -3 * 3600;
    return static_cast<std::time_t>((m.Ide.dhEmi.valor - 25569.0) * 86400 + 0.5) - fuso;
}

// A minute after the manifest was emitted, in its environment, with the issuer's certificate.
CondicoesPrevias NoMomento(const TCTe& m, std::time_t depois = 60) {
    return {m.Ide.tpAmb, Emissao(m) + depois, m.Emit.CNPJCPF};
}

std::string Juntar(const std::vector<std::string>& textos) {
    std::string junto;
    for (const std::string& texto : textos) {
        junto += (junto.empty() ? "" : "\n") + texto;
    }
    return junto;
}

TEST(Fronteiras, EveryBorderIsSharedByBothStatesAndEveryStateHasOne) {
    for (std::string_view uf : SiglasUF()) {
        const auto vizinhas = UFsVizinhas(uf);
        EXPECT_FALSE(vizinhas.empty()) << uf;
        EXPECT_FALSE(UFsFazemDivisa(uf, uf)) << uf;
        for (std::string_view outra : vizinhas) {
            EXPECT_TRUE(SiglaUFValida(outra) && outra != "EX") << uf << " " << outra;
            EXPECT_TRUE(UFsFazemDivisa(outra, uf)) << uf << " " << outra;
        }
    }
    EXPECT_TRUE(UFsFazemDivisa("DF", "MG"));
    EXPECT_FALSE(UFsFazemDivisa("RS", "PR"));
    EXPECT_TRUE(UFsVizinhas("EX").empty());
    EXPECT_TRUE(UFsVizinhas("rs").empty());
}

// The full-load example of the README, as printed there.
TCTe LotacaoDoLeiaMe() {
    const std::string leiaMe = teste::LerTudo(std::string(TRAVIO_SOURCE_DIR) + "/README.md");
    const std::size_t secao = leiaMe.find("### A full load under the 2025 rules");
    const std::string abertura = "```text\n";
    const std::size_t inicio = leiaMe.find(abertura, secao) + abertura.size();
    teste::PastaTemporaria pasta;
    teste::GravarTudo(pasta.Arquivo("lotacao.txt"),
                      leiaMe.substr(inicio, leiaMe.find("```", inicio) - inicio));
    TCTe manifesto =
        ImportarManifestoTXT(pasta.Arquivo("lotacao.txt"), TConfiguracoes("12345678000195"));
    EXPECT_EQ(manifesto.InfModal.rodo.infPag.Count(), 1);
    return manifesto;
}

// No false alarm: the example users start from and the manifests the tests build and read pass
// every rule at the time they were emitted.
TEST(VerificarManifesto, ManifestsOfTheExamplesAndTestsBreakNoRule) {
    struct Caso {
        std::string nome;
        TCTe manifesto;
        std::string certificado;
    };
    std::vector<Caso> casos;
    casos.push_back(
        {"README", ImportarManifestoTXT(teste::CaminhoExemplo(), TConfiguracoes("12345678000195")),
         "12345678000195"});
    casos.push_back({"completo", teste::ManifestoCompleto(), "11222333000181"});
    casos.push_back({"duas notas", teste::ManifestoComNotas(2), "11222333000181"});
    casos.push_back({"muitas notas", teste::ManifestoComNotas(40), "11222333000181"});
    casos.push_back({"grupos rodoviarios",
                     ImportarManifestoTXT(std::string(TRAVIO_SOURCE_DIR) +
                                              "/tests/dados/manifesto-grupos-rodoviarios.txt",
                                          TConfiguracoes("12345678000195")),
                     "12345678000195"});
    casos.push_back({"README lotacao", LotacaoDoLeiaMe(), "12345678000195"});
    for (const char* arquivo :
         {"fuzz/sementes/mdfe/mdfe-assinado.xml", "fuzz/sementes/mdfe/mdfe-processado.xml"}) {
        TCTe lido;
        lido.TZD = "-03:00";
        TCTeR leitor(lido);
        leitor.Leitor.AbrirArquivo(std::string(TRAVIO_SOURCE_DIR) + "/tests/" + arquivo);
        leitor.LerDocumento();
        casos.push_back({arquivo, lido, lido.Emit.CNPJCPF});
    }
    for (const Caso& caso : casos) {
        CondicoesPrevias condicoes = NoMomento(caso.manifesto);
        condicoes.documentoCertificado = caso.certificado;
        const ResultadoPrevio resultado = VerificarManifesto(caso.manifesto, condicoes);
        EXPECT_EQ(Juntar(resultado.falhas), "") << caso.nome;
        EXPECT_EQ(Juntar(resultado.avisos), "") << caso.nome;
    }
}

TEST(VerificarManifesto, RouteIsAChainOfBorderingStates) {
    struct Caso {
        std::string inicio;
        std::vector<std::string> percurso;
        std::string fim;
        std::string esperado;
    };
    const Caso casos[] = {
        {"RS", {"SC", "PR"}, "SP", ""},
        {"RS", {}, "RS", ""},
        {"RS", {}, "SC", ""},
        {"SP", {"MG"}, "BA", ""},
        {"AM", {"PA"}, "AP", ""},
        {"DF", {"GO", "TO"}, "PA", ""},
        {"RS", {"SC"}, "SP", "663-SC nao faz divisa com SP (UFIni RS, infPercurso SC, UFFim SP)"},
        {"RS", {}, "PR", "663-RS nao faz divisa com PR (UFIni RS, infPercurso vazio, UFFim PR)"},
        {"RS",
         {"PR", "SC"},
         "SP",
         "663-RS nao faz divisa com PR (UFIni RS, infPercurso PR SC, UFFim SP)"},
        {"RS",
         {"SC"},
         "RS",
         "663-Percurso informado entre UFs iguais (UFIni RS, infPercurso SC, UFFim RS)"},
        {"RS",
         {"SC"},
         "SC",
         "663-Percurso informado entre UFs vizinhas (UFIni RS, infPercurso SC, UFFim SC)"},
        {"SP",
         {"SP", "PR"},
         "SC",
         "663-SP nao faz divisa com SP (UFIni SP, infPercurso SP PR, UFFim SC)"},
    };
    for (const Caso& caso : casos) {
        TCTe m = teste::ManifestoCompleto();
        m.Ide.UFIni = caso.inicio;
        m.Ide.UFFim = caso.fim;
        m.Ide.InfPercurso.Clear();
        for (const std::string& uf : caso.percurso) {
            m.Ide.InfPercurso.Add().UFPer = uf;
        }
        std::vector<std::string> rota;
        for (const std::string& falha : VerificarManifesto(m, NoMomento(m)).falhas) {
            if (falha.starts_with("663-")) {
                rota.push_back(falha);
            }
        }
        EXPECT_EQ(Juntar(rota), caso.esperado) << caso.inicio << "-" << caso.fim;
    }
}

TEST(VerificarManifesto, EmissionTimeIsJudgedAgainstNowWithItsOwnOffset) {
    struct Caso {
        std::time_t depois;  // seconds from the emission to now
        std::string fuso;
        TTipoEmissao forma;
        std::string codigo;  // of the rule broken, empty for none
    };
    const Caso casos[] = {
        {24 * 3600, "-03:00", TTipoEmissao::teNormal, ""},
        {24 * 3600 + 1, "-03:00", TTipoEmissao::teNormal, "228"},
        {30 * 24 * 3600, "-03:00", TTipoEmissao::teContingencia, ""},
        {-5 * 60, "-03:00", TTipoEmissao::teNormal, ""},
        {-5 * 60 - 1, "-03:00", TTipoEmissao::teNormal, "212"},
        // The same wall-clock time read in an offset an hour behind is an hour later.
        {3600 - 5 * 60, "-04:00", TTipoEmissao::teNormal, ""},
        {3600 - 5 * 60 - 1, "-04:00", TTipoEmissao::teNormal, "212"},
        {23 * 3600, "-02:00", TTipoEmissao::teNormal, ""},
        {23 * 3600 + 1, "-02:00", TTipoEmissao::teNormal, "228"},
    };
    for (const Caso& caso : casos) {
        TCTe m = teste::ManifestoCompleto();
        m.Ide.dhEmi_TZD = caso.fuso;
        m.Ide.tpEmis = caso.forma;
        const auto falhas = VerificarManifesto(m, NoMomento(m, caso.depois)).falhas;
        EXPECT_EQ(falhas.size(), caso.codigo.empty() ? 0u : 1u) << Juntar(falhas);
        if (!falhas.empty() && !caso.codigo.empty()) {
            EXPECT_EQ(falhas[0].substr(0, 4), caso.codigo + "-") << falhas[0];
        }
    }
}

TEST(VerificarManifesto, IssuerMustBeTheCertificatesHolder) {
    struct Caso {
        std::string emitente;
        std::optional<std::string> certificado;
        std::string esperado;
    };
    const Caso casos[] = {
        {"11222333000181", "11222333000262", ""},  // a branch of the same company
        {"11222333000181", std::nullopt, ""},      // the signing step names the missing one
        {"11222333000181", "92345678000124",
         "213-Raiz do CNPJ do emitente (emit 11222333000181) difere do CNPJ do certificado "
         "digital (92345678000124)"},
        {"11222333000181", "11144477735",
         "213-Raiz do CNPJ do emitente (emit 11222333000181) difere do CPF do certificado "
         "digital (11144477735)"},
        {"11144477735", "11144477735", ""},
        {"11144477735", "12345678909",
         "213-CPF do emitente (emit 11144477735) difere do CPF do certificado digital "
         "(12345678909)"},
    };
    for (const Caso& caso : casos) {
        TCTe m = teste::ManifestoCompleto();
        m.Emit.CNPJCPF = caso.emitente;
        CondicoesPrevias condicoes = NoMomento(m);
        condicoes.documentoCertificado = caso.certificado;
        std::vector<std::string> falhas;
        for (const std::string& falha : VerificarManifesto(m, condicoes).falhas) {
            if (falha.starts_with("213-")) {
                falhas.push_back(falha);
            }
        }
        EXPECT_EQ(Juntar(falhas), caso.esperado) << caso.emitente;
    }
}

// A key with a right check digit over the 43 characters given.
std::string ComDigito(const std::string& inicio) {
    return inicio + std::to_string(DigitoVerificadorChave(inicio).digito);
}

TEST(VerificarManifesto, EachPartOfALinkedKeyIsChecked) {
    struct Caso {
        std::string chave;  // put in the place of the first NF-e
        std::string defeito;
    };
    const std::string kFormato =
        "formato invalido (44 caracteres, digitos e letras so na parte do CNPJ)";
    const Caso casos[] = {
        {ComDigito("4324031122233300018155001000001001100007007"), ""},
        // An invoice of a producer with a CPF.
        {ComDigito("4324030001114447773555001000001001100007007"), ""},
        {"432403112223330001815500100000100110000700", kFormato},
        {ComDigito("4324031122233300018155001000001001100007007") + "1", kFormato},
        {"4324031122233300018155001000001001100007007x", kFormato},
        {ComDigito("43240311222333000181550010000010011000070a7"), kFormato},
        {ComDigito("9924031122233300018155001000001001100007007"), "codigo de UF 99 invalido"},
        {ComDigito("4324131122233300018155001000001001100007007"), "ano e mes 2413 invalidos"},
        {ComDigito("4324031122233300018255001000001001100007007"),
         "CNPJ/CPF do emitente 11222333000182 invalido"},
        {ComDigito("4324031122233300018155001000001001800007007"), "forma de emissao 8 invalida"},
        {ComDigito("4324031122233300018165001000001001100007007"), "modelo 65 (esperado 55)"},
    };
    for (const Caso& caso : casos) {
        TCTe m = teste::ManifestoCompleto();
        m.InfDoc.InfMunDescarga.Items(0).InfNFe.Items(0).chNFe = caso.chave;
        const auto falhas = VerificarManifesto(m, NoMomento(m)).falhas;
        if (caso.defeito.empty()) {
            EXPECT_EQ(Juntar(falhas), "") << caso.chave;
            continue;
        }
        ASSERT_EQ(falhas.size(), 1u) << Juntar(falhas);
        EXPECT_EQ(falhas[0], "604-Chave de NF-e " + caso.chave +
                                 " (municipio de descarga 1, NF-e 1): " + caso.defeito)
            << caso.chave;
    }
}

TEST(VerificarManifesto, EveryPartyOfTheManifestHasValidCheckDigits) {
    struct Caso {
        std::string nome;
        void (*mudar)(TCTe&);
        std::string esperado;
    };
    const Caso casos[] = {
        {"emitente", [](TCTe& m) { m.Emit.CNPJCPF = "11222333000182"; },
         "CNPJ 11222333000182 invalido (emitente)"},
        // The mask a caller may type is no part of the number.
        {"emitente com mascara", [](TCTe& m) { m.Emit.CNPJCPF = "11.222.333/0001-81"; }, ""},
        {"condutor com mascara",
         [](TCTe& m) {
             m.InfModal.rodo.veicTracao.Items(0).condutor.Items(0).CPF = "222.333.444-06";
         },
         "CPF 222.333.444-06 invalido (condutor 1 do veiculo de tracao 1 placa IAB1C23)"},
        {"emitente alfanumerico", [](TCTe& m) { m.Emit.CNPJCPF = "12.ABC.345/01DE-35"; }, ""},
        {"proprietario",
         [](TCTe& m) { m.InfModal.rodo.veicReboque.Items(1).Prop.CNPJCPF = "1114447773"; },
         "CNPJ/CPF 1114447773 invalido (proprietario do reboque 2 placa IAD7E89)"},
        {"condutor com CNPJ",
         [](TCTe& m) {
             m.InfModal.rodo.veicTracao.Items(0).condutor.Items(0).CPF = "11222333000181";
         },
         "CPF 11222333000181 invalido (condutor 1 do veiculo de tracao 1 placa IAB1C23)"},
        {"CIOT", [](TCTe& m) { m.InfModal.rodo.infCIOT.Items(1).CPFCNPJ = "9234567800012A"; },
         "CNPJ 9234567800012A invalido (responsavel pelo CIOT 2)"},
        {"fornecedor do vale-pedagio",
         [](TCTe& m) { m.InfModal.rodo.valePed.disp.Items(0).CNPJForn = "11144477735"; },
         "CNPJ 11144477735 invalido (fornecedor do vale-pedagio 1)"},
        {"pagador do vale-pedagio",
         [](TCTe& m) { m.InfModal.rodo.valePed.disp.Items(1).CNPJPg = "98765432101"; },
         "CPF 98765432101 invalido (pagador do vale-pedagio 2)"},
        {"responsavel pelo seguro", [](TCTe& m) { m.seg.Items(1).CNPJCPF = "12345678900"; },
         "CPF 12345678900 invalido (responsavel pelo seguro 2)"},
        {"seguradora", [](TCTe& m) { m.seg.Items(0).CNPJ = "92345678000125"; },
         "CNPJ 92345678000125 invalido (seguradora 1)"},
        {"autXML", [](TCTe& m) { m.autXML.Items(1).CNPJCPF = "12345678908"; },
         "CPF 12345678908 invalido (autXML 2)"},
        {"contratante",
         [](TCTe& m) { m.InfModal.rodo.infContratante.Add().CNPJCPF = "55666777000180"; },
         "CNPJ 55666777000180 invalido (contratante 2)"},
        {"responsavel pelo pagamento",
         [](TCTe& m) { m.InfModal.rodo.infPag.Add().CNPJCPF = "12345678900"; },
         "CPF 12345678900 invalido (responsavel pelo pagamento 1)"},
        {"instituicao de pagamento",
         [](TCTe& m) {
             m.InfModal.rodo.infPag.Add().CNPJCPF = "12345678909";
             m.InfModal.rodo.infPag.Add().infBanc.CNPJIPEF = "11222333000180";
         },
         "CNPJ 11222333000180 invalido (instituicao de pagamento do pagamento 2)"},
    };
    for (const Caso& caso : casos) {
        TCTe m = teste::ManifestoCompleto();
        caso.mudar(m);
        CondicoesPrevias condicoes = NoMomento(m);
        condicoes.documentoCertificado = "11222333000181";
        std::vector<std::string> falhas = VerificarManifesto(m, condicoes).falhas;
        std::erase_if(falhas, [](const std::string& f) { return f.starts_with("213-"); });
        EXPECT_EQ(Juntar(falhas), caso.esperado) << caso.nome;
    }
}

TEST(VerificarManifesto, FullLoadNeedsTheNcmAndThePayment) {
    struct Caso {
        std::string nome;
        void (*mudar)(TCTe&);
        std::string esperado;
    };
    const std::string lotacao = "carga lotacao (um documento transportado) com tpEmit 1";
    const Caso casos[] = {
        {"como no README", [](TCTe&) {}, ""},
        {"sem NCM", [](TCTe& m) { m.prodPred->NCM.clear(); },
         "301-NCM do produto predominante (prodPred NCM) obrigatorio para " + lotacao},
        {"sem pagamento", [](TCTe& m) { m.InfModal.rodo.infPag.Clear(); },
         "302-Informacoes de pagamento do frete (infPag) obrigatorias para " + lotacao},
        {"dois documentos",
         [](TCTe& m) {
             m.InfModal.rodo.infPag.Clear();
             m.prodPred->NCM.clear();
             m.InfDoc.InfMunDescarga.Items(0).InfCTe.Add().chCTe = teste::ChaveDocumento(57, 77);
             m.Tot.qCTe = 1;
         },
         ""},
        {"carga propria",
         [](TCTe& m) {
             m.InfModal.rodo.infPag.Clear();
             m.Ide.tpEmit = 2;
         },
         ""},
    };
    for (const Caso& caso : casos) {
        TCTe m = LotacaoDoLeiaMe();
        caso.mudar(m);
        CondicoesPrevias condicoes = NoMomento(m);
        condicoes.documentoCertificado = "12345678000195";
        std::vector<std::string> falhas = VerificarManifesto(m, condicoes).falhas;
        EXPECT_EQ(Juntar(falhas), caso.esperado) << caso.nome;
    }
}

TEST(VerificarManifesto, LaterLoadingIsOneMunicipalityOfOneStateByOwnTransport) {
    struct Caso {
        std::string nome;
        void (*mudar)(TCTe&);
        std::string esperado;
    };
    const Caso casos[] = {
        {"em ordem", [](TCTe&) {}, ""},
        {"duas cargas",
         [](TCTe& m) {
             m.Ide.InfMunCarrega.Add() = {4305108, "Caxias do Sul"};
         },
         "703-Carregamento posterior (indCarregaPosterior 1) exige um municipio de carregamento "
         "e um de descarga (informados 2 e 1)"},
        {"outro municipio",
         [](TCTe& m) { m.InfDoc.InfMunDescarga.Items(0).cMunDescarga = 4305108; },
         "703-Carregamento posterior (indCarregaPosterior 1) exige o mesmo municipio de "
         "carregamento e de descarga (infMunCarrega 4314902, infMunDescarga 4305108)"},
        {"exterior",
         [](TCTe& m) {
             m.Ide.UFIni = "EX";
             m.Ide.UFFim = "EX";
         },
         "704-Carregamento posterior (indCarregaPosterior 1) exige UFIni igual a UFFim e "
         "diferente de EX (UFIni EX, UFFim EX)"},
        {"aereo", [](TCTe& m) { m.Ide.modal = TModal::mdAereo; },
         "705-Carregamento posterior (indCarregaPosterior 1) exige o modal rodoviario"},
        {"transportadora", [](TCTe& m) { m.Ide.tpEmit = 1; },
         "707-Carregamento posterior (indCarregaPosterior 1) exige tpEmit 2 (transporte "
         "proprio), informado tpEmit 1"},
    };
    for (const Caso& caso : casos) {
        // The own cargo of an issuer, loaded later in Porto Alegre.
        TCTe m = teste::ManifestoCompleto();
        m.Ide.indCarregaPosterior = 1;
        m.Ide.tpEmit = 2;
        m.Ide.UFFim = "RS";
        m.Ide.InfPercurso.Clear();
        m.Ide.InfMunCarrega.Clear();
        m.Ide.InfMunCarrega.Add() = {4314902, "Porto Alegre"};
        m.InfDoc.InfMunDescarga.Delete(1);
        m.InfDoc.InfMunDescarga.Items(0).cMunDescarga = 4314902;
        m.InfDoc.InfMunDescarga.Items(0).InfCTe.Clear();
        m.Tot.qCTe = 0;
        m.Tot.qNFe = 2;
        caso.mudar(m);
        std::vector<std::string> falhas = VerificarManifesto(m, NoMomento(m)).falhas;
        EXPECT_EQ(Juntar(falhas), caso.esperado) << caso.nome;
    }
}

}  // namespace
}  // namespace travio

namespace travio {
namespace {

TEST(VerificarManifesto, AutonomousCarrierIsWarnedOfPaymentAndCiotOnly) {
    struct Caso {
        std::string nome;
        void (*mudar)(TCTe&);
        std::vector<std::string> codigos;
    };
    const Caso casos[] = {
        {"empresa", [](TCTe&) {}, {}},
        {"autonomo com CIOT, sem pagamento", [](TCTe& m) { m.Ide.tpTransp = 2; }, {"303"}},
        {"autonomo pago por PIX",
         [](TCTe& m) {
             m.Ide.tpTransp = 2;
             m.InfModal.rodo.infPag.Add().infBanc.PIX = "pix@exemplo.com.br";
         },
         {}},
        {"autonomo sem CIOT nem dados bancarios",
         [](TCTe& m) {
             m.Ide.tpTransp = 2;
             m.InfModal.rodo.infCIOT.Clear();
             m.InfModal.rodo.infPag.Add().CNPJCPF = "12345678909";
         },
         {"303", "304"}},
        {"autonomo sem RNTRC",
         [](TCTe& m) {
             m.Ide.tpTransp = 2;
             m.InfModal.rodo.RNTRC.clear();
             m.InfModal.rodo.infCIOT.Clear();
         },
         {}},
    };
    for (const Caso& caso : casos) {
        TCTe m = teste::ManifestoCompleto();
        caso.mudar(m);
        const ResultadoPrevio resultado = VerificarManifesto(m, NoMomento(m));
        EXPECT_EQ(Juntar(resultado.falhas), "") << caso.nome;
        std::vector<std::string> codigos;
        for (const std::string& aviso : resultado.avisos) {
            EXPECT_TRUE(aviso.starts_with("Aviso: ")) << aviso;
            codigos.push_back(aviso.substr(7, 3));
        }
        EXPECT_EQ(codigos, caso.codigos) << caso.nome << "\n" << Juntar(resultado.avisos);
    }
}

}  // namespace
}  // namespace travio
