/*
 * Tests the TXT import of manifests: the ImportarTXTTest fixture writes text to a temporary file,
 * imports it with the fixture's settings and keeps both the error message and the document the
 * lines before a failure built. The tests cover the bundled example file, the lines a manifest
 * needs before it can be issued, the defaults taken from the settings, line endings, a leading
 * byte order mark, UTF-8 and Windows-1252 text, refused encodings, size limits per line and per
 * file, and random bytes. Error texts are compared whole, so a change in a message's wording
 * breaks these tests.
 */
#include "import/ImportadorTXT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/ChaveAcesso.h"
#include "document/Validacoes.h"
#include "import/GruposTXT.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/PastaTemporaria.h"

namespace travio {
namespace {

const std::string kExemplo = teste::CaminhoExemplo();

class ImportarTXTTest : public ::testing::Test {
  protected:
    // The settings' TZD is set here and reappears in the document's TZD and dhEmi_TZD, as the
    // example test checks.
    ImportarTXTTest() : configuracoes("12345678000195") { configuracoes.Geral.TZD = "-03:00"; }

    // Imports the bytes from a file and gives back the message of the error, if any; after an
    // error the document holds what the lines before the failing one set.
    std::string Importar(const std::string& conteudo) {
        // Every call writes the same file name, so each call replaces the previous call's file.
        const std::string caminho = pasta.Arquivo("manifesto.txt");
        teste::GravarTudo(caminho, conteudo);
        try {
            documento = ImportarTXT(caminho, configuracoes);
        } catch (const Erro& erro) {
            // When ImportarTXT throws, nothing is assigned, so the partial state is rebuilt by
            // running the text import again on a fresh manifest and dropping its error.
            documento = NovoManifesto(configuracoes);
            try {
                ImportarTextoTXT(documento, conteudo);
            } catch (const Erro&) {
            }
            return erro.what();
        }
        return "";
    }
    TCTe& Documento() { return documento; }

    teste::PastaTemporaria pasta;
    TConfiguracoes configuracoes;
    TCTe documento;
};

// The schema would name a field of the group that is missing (cUnid, tpRod); the import names
// the line the file lacks.
TEST_F(ImportarTXTTest, ManifestToIssueNamesTheMissingLines) {
    const std::string exemplo = teste::LerTudo(kExemplo);
    // Copies the example without the lines whose tag, the text before the first '|', is in the
    // list. Each kept line keeps its own break because fim points past the '\n'. A line with no
    // '|' has the whole line as its tag, so it never matches.
    auto sem = [&exemplo](std::vector<std::string> tags) {
        std::string texto;
        for (std::size_t inicio = 0; inicio < exemplo.size();) {
            std::size_t fim = exemplo.find('\n', inicio);
            fim = fim == std::string::npos ? exemplo.size() : fim + 1;
            const std::string linha = exemplo.substr(inicio, fim - inicio);
            const std::string tag = linha.substr(0, linha.find('|'));
            if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
                texto += linha;
            }
            inicio = fim;
        }
        return texto;
    };
    struct Caso {
        std::vector<std::string> removidas;
        std::string mensagem;
    };
    for (const Caso& caso : {
             // With nothing removed, the example has every required line and the message stays
             // empty.
             Caso{{}, ""},
             Caso{{"TOT"}, "O arquivo TXT nao tem a linha obrigatoria TOT (totais do MDF-e)"},
             Caso{{"INFMODAL.RODO.VEICTRACAO.CONDUTOR"},
                  "O arquivo TXT nao tem a linha obrigatoria INFMODAL.RODO.VEICTRACAO.CONDUTOR "
                  "(condutor do veiculo de tracao)"},
             Caso{{"IDE.INFMUNCARREGA", "INFDOC.INFMUNDESCARGA", "INFDOC.INFMUNDESCARGA.INFCTE",
                   "INFDOC.INFMUNDESCARGA.INFNFE"},
                  "O arquivo TXT nao tem as linhas obrigatorias IDE.INFMUNCARREGA (municipio de "
                  "carregamento), INFDOC.INFMUNDESCARGA (municipio de descarregamento)"},
         }) {
        const std::string caminho = pasta.Arquivo("manifesto.txt");
        teste::GravarTudo(caminho, sem(caso.removidas));
        std::string mensagem;
        try {
            // The tests below import a file holding only a LACRES line through ImportarTXT with no
            // error, so the check for required lines is expected here.
            ImportarManifestoTXT(caminho, configuracoes);
        } catch (const Erro& erro) {
            mensagem = erro.what();
        }
        // In the last case four lines are removed, but only the two municipio lines are named; the
        // INFCTE and INFNFE child lines are not listed in the message.
        EXPECT_EQ(mensagem, caso.mensagem);
    }
    // Lower-case tags are lines of the layout as well.
    teste::GravarTudo(pasta.Arquivo("minusculas.txt"), Substituir(exemplo, "\nTOT|", "\ntot|"));
    EXPECT_NO_THROW(ImportarManifestoTXT(pasta.Arquivo("minusculas.txt"), configuracoes));
}

TEST_F(ImportarTXTTest, ExampleManifestImportsWhole) {
    documento = ImportarTXT(kExemplo, configuracoes);
    const TCTe& d = Documento();
    EXPECT_EQ(d.TZD, "-03:00");
    // The IDE line's modelo replaces the "57" that a new manifest takes from the settings.
    EXPECT_EQ(d.Ide.modelo, "58");
    EXPECT_EQ(d.Ide.tpAmb, TTipoAmbiente::taHomologacao);
    EXPECT_EQ(d.Ide.dhEmi_TZD, "-03:00");
    EXPECT_EQ(d.Ide.InfMunCarrega.Count(), 2);
    EXPECT_EQ(d.Ide.InfPercurso.Count(), 2);
    EXPECT_EQ(d.Emit.CNPJCPF, "12345678000195");
    EXPECT_EQ(d.Emit.EnderEmit.CEP, 90220005);
    EXPECT_EQ(d.InfModal.rodo.infCIOT.Count(), 1);
    EXPECT_EQ(d.InfModal.rodo.infContratante.Items(0).xNome,
              "Indústria de Móveis Serra Gaúcha S.A.");  // the Windows-1252 file, read
    EXPECT_EQ(d.InfModal.rodo.veicTracao.Count(), 1);
    EXPECT_EQ(d.InfModal.rodo.veicTracao.Items(0).condutor.Count(), 2);
    EXPECT_EQ(d.InfModal.rodo.veicReboque.Count(), 1);
    EXPECT_EQ(d.InfModal.rodo.valePed.categCombVeic, 7);
    EXPECT_EQ(d.InfModal.rodo.valePed.disp.Count(), 1);
    EXPECT_EQ(d.InfDoc.InfMunDescarga.Count(), 2);
    EXPECT_EQ(d.seg.Count(), 1);
    EXPECT_EQ(d.seg.Items(0).aver.Count(), 2);
    ASSERT_TRUE(d.prodPred.has_value());
    ASSERT_TRUE(d.prodPred->infLotacao.has_value());
    // CEP is held as a number, so a leading zero is not kept and the expected value has seven
    // digits.
    EXPECT_EQ(d.prodPred->infLotacao->infLocalDescarrega->CEP, 1310100);
    EXPECT_EQ(d.Tot.vCarga.ValorInterno(), 1854305000);
    EXPECT_EQ(d.Lacres.Count(), 2);
    EXPECT_EQ(d.autXML.Count(), 2);
    EXPECT_FALSE(d.InfAdic.infCpl.empty());
}

TEST_F(ImportarTXTTest, ExampleKeysAndRegistrationsCarryValidCheckDigits) {
    documento = ImportarTXT(kExemplo, configuracoes);
    const TCTe& d = Documento();
    int qCTe = 0;
    int qNFe = 0;
    for (const TInfMunDescargaItem& municipio : d.InfDoc.InfMunDescarga) {
        EXPECT_TRUE(MunicipioValido(municipio.cMunDescarga)) << municipio.cMunDescarga;
        for (const TInfCTeItem& cte : municipio.InfCTe) {
            // The first 43 characters of the key give its check digit, which must equal the 44th
            // character read as a digit.
            EXPECT_EQ(DigitoVerificadorChave(cte.chCTe.substr(0, 43)).digito, cte.chCTe[43] - '0');
            ++qCTe;
        }
        for (const TInfNFeItem& nfe : municipio.InfNFe) {
            EXPECT_EQ(DigitoVerificadorChave(nfe.chNFe.substr(0, 43)).digito, nfe.chNFe[43] - '0');
            ++qNFe;
        }
    }
    // The totals line must agree with the number of keys counted over all unloading municipios.
    EXPECT_EQ(d.Tot.qCTe, qCTe);
    EXPECT_EQ(d.Tot.qNFe, qNFe);
    for (const TInfMunCarregaItem& municipio : d.Ide.InfMunCarrega) {
        EXPECT_TRUE(MunicipioValido(municipio.cMunCarrega));
    }
    EXPECT_TRUE(MunicipioValido(d.Emit.EnderEmit.cMun));
    for (const std::string& cnpj :
         {d.Emit.CNPJCPF, d.InfModal.rodo.infContratante.Items(0).CNPJCPF,
          d.InfModal.rodo.infCIOT.Items(0).CPFCNPJ, d.InfModal.rodo.valePed.disp.Items(0).CNPJForn,
          d.seg.Items(0).CNPJ, d.autXML.Items(0).CNPJCPF}) {
        EXPECT_TRUE(CNPJValido(cnpj)) << cnpj;
    }
    const TVeiculoCollectionItem& tracao = d.InfModal.rodo.veicTracao.Items(0);
    EXPECT_TRUE(CPFValido(tracao.Prop.CNPJCPF));
    for (const TMotoristaCollectionItem& condutor : tracao.condutor) {
        EXPECT_TRUE(CPFValido(condutor.CPF)) << condutor.CPF;
    }
    // The second authorized entry holds a CPF while the first holds a CNPJ, so each is checked
    // with its own validator.
    EXPECT_TRUE(CPFValido(d.autXML.Items(1).CNPJCPF));
}

TEST_F(ImportarTXTTest, ImportedDocumentStartsFromTheCreationDefaultsOfTheSettings) {
    // Set before the import to show that the import replaces the whole document rather than
    // merging into it.
    documento.Emit.xNome = "old";
    EXPECT_EQ(Importar("LACRES|1\r\n"), "");
    EXPECT_EQ(Documento().Emit.xNome, "");
    EXPECT_EQ(Documento().Ide.modelo, "57");
    EXPECT_EQ(Documento().Ide.tpAmb, TTipoAmbiente::taHomologacao);
    EXPECT_EQ(Documento().TZD, "-03:00");
    EXPECT_EQ(Documento().Lacres.Count(), 1);
}

TEST_F(ImportarTXTTest, TechnicalResponsibleOfTheConfigurationStandsInForAMissingLine) {
    EXPECT_EQ(Importar("LACRES|1\r\n"), "");
    // With no technical responsible in the settings and none in the file, the group stays empty.
    EXPECT_FALSE(Documento().infRespTec);

    configuracoes.RespTec =
        TinfRespTec{"11222333000181", "Software House", "sh@sh.com.br", "5133334444", 3, "CFG", ""};
    EXPECT_EQ(Importar("LACRES|1\r\n"), "");
    ASSERT_TRUE(Documento().infRespTec);
    EXPECT_EQ(Documento().infRespTec->xContato, "Software House");
    EXPECT_EQ(Documento().infRespTec->idCSRT, 3);
    EXPECT_EQ(Documento().infRespTec->CSRT, "CFG");

    // The file's own line wins whole: nothing of the configuration's group is mixed into it.
    EXPECT_EQ(Importar("INFRESPTEC|12ABC34501DE35|Ana|a@b.com.br|5199998888\r\n"), "");
    ASSERT_TRUE(Documento().infRespTec);
    EXPECT_EQ(Documento().infRespTec->CNPJ, "12ABC34501DE35");
    EXPECT_EQ(Documento().infRespTec->xContato, "Ana");
    EXPECT_EQ(Documento().infRespTec->idCSRT, 0);
    EXPECT_EQ(Documento().infRespTec->CSRT, "");

    // A second INFRESPTEC line fails with the tag, "->", and the reason, the pattern of every
    // per-line field error here.
    EXPECT_EQ(
        Importar("INFRESPTEC|12ABC34501DE35|Ana|a@b.com.br|5199998888\r\n"
                 "INFRESPTEC|12ABC34501DE35|Ana|a@b.com.br|5199998888\r\n"),
        "Erro ao importar linha INFRESPTEC->O grupo infRespTec so pode ser informado uma vez");
}

TEST_F(ImportarTXTTest, EmptyFileGivesADocumentWithItsCreationDefaults) {
    EXPECT_EQ(Importar(""), "");
    EXPECT_EQ(Documento().Ide.modelo, "57");
    // verProc and modelo come from the settings' creation defaults even when the file has no
    // lines.
    EXPECT_EQ(Documento().Ide.verProc, "1.0.0.0");
    EXPECT_EQ(Documento().Ide.InfMunCarrega.Count(), 0);
    EXPECT_FALSE(Documento().prodPred.has_value());
}

TEST_F(ImportarTXTTest, UnreadableFileRaisesThePlatformError) {
    // A missing file and a directory, the temporary folder itself, both cannot be read as text.
    for (const std::string& caminho : {pasta.Arquivo("missing.txt"), pasta.Caminho().string()}) {
        try {
            ImportarTXT(caminho, configuracoes);
            ADD_FAILURE() << caminho;
        } catch (const Erro& erro) {
            ADD_FAILURE() << "an import message for a file error: " << erro.what();
        } catch (const std::runtime_error& erro) {
            // A file that cannot be read must surface as the platform's std::runtime_error naming
            // the path, not as an import message.
            EXPECT_NE(std::string(erro.what()).find(caminho), std::string::npos) << erro.what();
        }
    }
}

TEST_F(ImportarTXTTest, LinesEndInCrLfOrLfAndTheLastNeedsNoBreak) {
    // These cases use CRLF, LF, a mix of the two, blank lines and a final lone CR. In every case
    // the blank lines add nothing and exactly three seals result.
    for (const char* texto :
         {"LACRES|A\r\nLACRES|B\r\nLACRES|C", "LACRES|A\nLACRES|B\r\nLACRES|C\n",
          "LACRES|A\n\n\r\nLACRES|B\nLACRES|C\r\n", "LACRES|A\nLACRES|B\nLACRES|C\r"}) {
        EXPECT_EQ(Importar(texto), "");
        ASSERT_EQ(Documento().Lacres.Count(), 3);
        EXPECT_EQ(Documento().Lacres.Items(0).nLacre, "A");
        EXPECT_EQ(Documento().Lacres.Items(2).nLacre, "C");
    }
}

// The seals of the document, in order.
std::vector<std::string> Lacres(const TCTe& documento) {
    std::vector<std::string> lacres;
    for (const TLacresItem& lacre : documento.Lacres) {
        lacres.push_back(lacre.nLacre);
    }
    return lacres;
}

struct CasoTexto {
    const char* caso;
    std::string texto;
    std::string mensagem;
    std::vector<std::string> lacres;  // Windows-1252
};

// The mark is dropped before the first tag is read, so it never becomes part of the tag.
TEST_F(ImportarTXTTest, ByteOrderMarkIsDroppedAndItsLineRead) {
    const std::vector<CasoTexto> casos = {
        {"seal", "\xEF\xBB\xBFLACRES|A\r\nLACRES|B\r\n", "", {"A", "B"}},
        {"lower-case tag", "\xEF\xBB\xBFlacres|A", "", {"A"}},
        {"mark alone", "\xEF\xBB\xBF", "", {}},
        {"mark on its own line", "\xEF\xBB\xBF\r\nLACRES|B", "", {"B"}},
        {"failing first line",
         "\xEF\xBB\xBFLACRES|\r\nLACRES|B",
         "Erro ao importar linha LACRES->Conteudo obrigatorio vazio do campo #2 (nLacre): ",
         {""}},
    };
    for (const CasoTexto& caso : casos) {
        EXPECT_EQ(Importar(caso.texto), caso.mensagem) << caso.caso;
        EXPECT_EQ(Lacres(Documento()), caso.lacres) << caso.caso;
    }
    EXPECT_EQ(Importar("\xEF\xBB\xBFIDE|43|2|1|58|1|1523|48213576||1|2024-03-05T08:30:00|1|0|"
                       "Travio 3.1|RS|SP|1"),
              "");
    // Fields after a tag preceded by the mark are read in their places: cUF is the first field and
    // nMDF the sixth.
    EXPECT_EQ(Documento().Ide.nMDF, 1523);
    EXPECT_EQ(Documento().Ide.cUF, 43);
}

TEST_F(ImportarTXTTest, Utf8TextIsKeptAndWindows1252IsConvertedToIt) {
    // GAUCHA with its accent is written with octal escapes, which stop after three digits.
    const std::vector<CasoTexto> casos = {
        {"UTF-8",
         "LACRES|GA\303\232CHA\nLACRES|S\xC3\xA3o Jo\xC3\xA3o",
         "",
         {"GA\303\232CHA", "S\xC3\xA3o Jo\xC3\xA3o"}},
        {"UTF-8 with a mark", "\xEF\xBB\xBFLACRES|GA\303\232CHA", "", {"GA\303\232CHA"}},
        {"Windows-1252", "LACRES|GA\332CHA\r\nLACRES|S\xE3o", "", {"GA\303\232CHA", "S\xC3\xA3o"}},
        {"Windows-1252 with a mark", "\xEF\xBB\xBFLACRES|GA\332CHA", "", {"GA\303\232CHA"}},
        {"the rest of Windows-1252 in UTF-8",
         "LACRES|\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xA0\xC2\xA0z",
         "",
         {"\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xA0\xC2\xA0z"}},
        {"ASCII", "LACRES|GAUCHA", "", {"GAUCHA"}},
        {"not UTF-8 as a whole",
         "LACRES|S\xE3o\nLACRES|\xC3\xA9",
         "",
         {"S\xC3\xA3o", "\xC3\x83\xC2\xA9"}},
        {"no place in Windows-1252",
         "LACRES|A\r\nLACRES|\xC3\xA9\r\nLACRES|\xE4\xB8\xAD\r\nLACRES|D",
         "Erro ao importar linha 3: caractere fora do Windows-1252 (U+4E2D)",
         {"A", "\xC3\xA9"}},
        {"astral character on the first line",
         "\xEF\xBB\xBFLACRES|caminh\xC3\xA3o \xF0\x9F\x9A\x9A",
         "Erro ao importar linha 1: caractere fora do Windows-1252 (U+1F69A)",
         {}},
    };
    for (const CasoTexto& caso : casos) {
        EXPECT_EQ(Importar(caso.texto), caso.mensagem) << caso.caso;
        EXPECT_EQ(Lacres(Documento()), caso.lacres) << caso.caso;
    }
}

TEST_F(ImportarTXTTest, FirstFailingLineEndsTheImportAndKeepsWhatCameBefore) {
    const std::string texto =
        "EMIT|12345678000195|0960012345|Transportes\r\n"
        "lacres|A\r\n"
        "TOT|2|0|3|0|1.234,56|01|100\r\n"
        "LACRES|B\r\n"
        "TOT|2|0|3|0|1234.56|01\r\n";
    // The decimal comma in vCarga fails the first TOT line, so the later LACRES B and TOT lines
    // are never reached.
    EXPECT_EQ(Importar(texto),
              "Erro ao importar linha TOT->Erro ao converter campo #6 (vCarga): 1.234,56");
    // A default TCTe, not NovoManifesto, shows what the lines themselves set before the failure.
    TCTe parcial;
    try {
        ImportarTextoTXT(parcial, texto);
        ADD_FAILURE() << "the failing line was imported";
    } catch (const Erro&) {
    }
    // The lower-case "lacres" line counted, so one seal was imported before the failure.
    EXPECT_EQ(parcial.Emit.xNome, "Transportes");
    ASSERT_EQ(parcial.Lacres.Count(), 1);
    EXPECT_EQ(parcial.Tot.qCTe, 2);  // read before the failing field
}

TEST_F(ImportarTXTTest, MalformedDatesAndBlankFieldsGiveTheirMessages) {
    EXPECT_EQ(
        Importar("IDE|43|2|1|58|1|1|||1|2024-02-30T08:30:00|1|0|v|RS|SP\r\n"),
        "Erro ao importar linha IDE->Erro ao converter campo #11 (dhEmi): 2024-02-30T08:30:00");
    // A field of spaces counts as empty, and the message shows the raw content with its spaces.
    EXPECT_EQ(Importar("EMIT|12345678000195|0960012345|   |\r\n"),
              "Erro ao importar linha EMIT->Conteudo obrigatorio vazio do campo #4 (xNome):    ");
}

TEST_F(ImportarTXTTest, LineUpToTheLimitIsReadWholeAndALongerOneRefused) {
    // "LACRES|" plus longo is exactly kTamanhoMaximoLinhaTXT characters long.
    const std::string longo(kTamanhoMaximoLinhaTXT - 7, 'x');  // "LACRES|" fills the rest
    // The second line, also at the limit, has a run of x as its tag. The test expects no error and
    // only two seals, so that line adds nothing.
    EXPECT_EQ(Importar("LACRES|" + longo + "\r\n" + longo + "|12345|\r\nLACRES|B"), "");
    ASSERT_EQ(Documento().Lacres.Count(), 2);
    EXPECT_EQ(Documento().Lacres.Items(0).nLacre, longo);
    // A field of 32768 digits stays under the line limit, so the line is read whole and the
    // conversion error quotes the entire field.
    EXPECT_EQ(Importar("TOT|1|0|0|0|" + std::string(1 << 15, '9') + "|01|1"),
              "Erro ao importar linha TOT->Erro ao converter campo #6 (vCarga): " +
                  std::string(1 << 15, '9'));
    // A line one character too long fails by its number, with or without its line break, and
    // in UTF-8 text as well.
    for (const std::string fim : {"", "\r\n", "\n\xC3\xA9"}) {
        EXPECT_EQ(Importar("LACRES|A\r\nLACRES|" + longo + "x" + fim),
                  "Erro ao importar linha 2: a linha tem mais de 65536 caracteres");
    }
}

TEST_F(ImportarTXTTest, FileAboveTheLimitIsRefusedWithoutBeingRead) {
    const std::string caminho = pasta.Arquivo("enorme.txt");
    teste::GravarTudo(caminho, "LACRES|A\r\n");
    // Sparse: the size is there, the disk blocks are not.
    std::filesystem::resize_file(caminho, kTamanhoMaximoTXT + 1);
    try {
        ImportarTXT(caminho, configuracoes);
        ADD_FAILURE() << "a file above the limit was imported";
    } catch (const Erro& erro) {
        // The size is refused before any content is read, with the limit shown as 33554432 bytes.
        EXPECT_EQ(std::string(erro.what()),
                  "O arquivo TXT " + caminho + " é maior que o limite de 33554432 bytes");
    }
    // At the limit the file is read, and its run of zeros is no text.
    std::filesystem::resize_file(caminho, kTamanhoMaximoTXT);
    try {
        ImportarTXT(caminho, configuracoes);
        ADD_FAILURE() << "zeros were imported";
    } catch (const Erro& erro) {
        EXPECT_EQ(std::string(erro.what()),
                  "O arquivo TXT " + caminho +
                      " usa uma codificação não suportada (use UTF-8 ou Windows-1252)");
    }
}

TEST_F(ImportarTXTTest, Utf16OrUtf32TextIsRefusedByItsEncoding) {
    using namespace std::string_literals;
    const std::string texto = "LACRES|A\r\n";
    for (const std::string& conteudo :
         {"\xFF\xFEL\0A\0C\0R\0E\0S\0|\0A\0\r\0\n\0"s, "\xFE\xFF\0L\0A\0C\0R\0E\0S\0|\0A\0\r\0\n"s,
          "\xFF\xFE\0\0L\0\0\0|\0\0\0"s}) {
        EXPECT_EQ(Importar(conteudo), "O arquivo TXT " + pasta.Arquivo("manifesto.txt") +
                                          " usa uma codificação não suportada (use "
                                          "UTF-8 ou Windows-1252)");
    }
    // The same text in single bytes imports with no error, so the refusals above come from the
    // encoding alone.
    EXPECT_EQ(Importar(texto), "");
}

TEST_F(ImportarTXTTest, BinaryGarbageNeverCrashes) {
    // A fixed seed makes every run see the same bytes.
    std::mt19937 gerador(20240305);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::string tags[] = {"IDE|",
                                "TOT|",
                                "PRODPRED|",
                                "INFDOC.INFMUNDESCARGA.INFNFE|",
                                "INFMODAL.RODO.VEICTRACAO|",
                                "SEG.NAVER|",
                                "\n",
                                "|"};
    for (int rodada = 0; rodada < 200; ++rodada) {
        std::string lixo;
        for (int i = 0; i < 400; ++i) {
            // No zero byte: that makes the file no text at all, and the lines are what this
            // looks at.
            lixo += byte(gerador) < 24
                        ? tags[static_cast<std::size_t>(byte(gerador)) % 8]
                        : std::string(1, static_cast<char>(std::max(1, byte(gerador))));
        }
        const std::string mensagem = Importar(lixo);
        // Any outcome is accepted except a message that is not about a line, such as an encoding
        // error or an uncaught exception.
        EXPECT_TRUE(mensagem.empty() || mensagem.rfind("Erro ao importar linha ", 0) == 0)
            << mensagem;
    }
}

}  // namespace
}  // namespace travio
