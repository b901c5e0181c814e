#include "report/DAMDFE.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Charset.h"
#include "support/ManifestoCompleto.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace travio {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kLayout = std::string(TRAVIO_SOURCE_DIR) + "/report/DAMDFe.rav";
const std::string kChave = "43240311222333000181580010000012341123456781";

TCTe ManifestoComChave() {
    TCTe cte = teste::ManifestoCompleto();
    cte.infCTe.ID = "MDFe" + kChave;
    cte.InfAdic.infCpl = "Entrega agendada\\eDescarga pelo portao 3";
    return cte;
}

class DAMDFETest : public ::testing::Test {
  protected:
    ConfiguracaoDAMDFE Configuracao(const std::string& layout = kLayout) const {
        return {layout, pasta_.Arquivo("pdf") + "/", "", "Frota"};
    }
    std::string Gerar(const TCTe& cte, int cStat = 100, const std::string& layout = kLayout) {
        ProtocoloDAMDFE parametros;
        parametros.cStat = cStat;
        parametros.nProt = "943240000012345 05/03/2024 14:08:00";
        parametros.nProtEvento = "943240000099999";
        return GerarDAMDFE(cte, parametros, Configuracao(layout));
    }
    std::string TextoDoPdf(const std::string& pdf) {
        teste::ResultadoProcesso r = teste::Executar({"pdftotext", "-layout", pdf, "-"});
        EXPECT_EQ(r.status, 0) << r.saida;
        return r.saida;
    }
    // What zbarimg reads from the page at 300 dpi, one "TYPE:data" per line.
    std::string CodigosDoPdf(const std::string& pdf) {
        std::string base = pasta_.Arquivo("pagina");
        teste::ResultadoProcesso png =
            teste::Executar({"pdftoppm", "-r", "300", "-png", "-singlefile", pdf, base});
        EXPECT_EQ(png.status, 0) << png.saida;
        teste::ResultadoProcesso r = teste::Executar({"zbarimg", "--quiet", base + ".png"});
        return r.saida;
    }
    std::string Layout(const std::string& nome, const std::string& texto) {
        std::string caminho = pasta_.Arquivo(nome);
        teste::GravarTudo(caminho, texto);
        return caminho;
    }

    teste::PastaTemporaria pasta_;
};

TEST_F(DAMDFETest, ManifestoCompletoMostraSeusTextosNoPdf) {
    std::string pdf = Gerar(ManifestoComChave());
    EXPECT_EQ(pdf, pasta_.Arquivo("pdf") + "/" + kChave + ".pdf");
    std::string texto = TextoDoPdf(pdf);
    for (const char* esperado :
         {"DAMDFE - Documento Auxiliar de Manifesto Eletrônico de Documentos Fiscais",
          "Transportes Travio Ltda",
          "11.222.333/0001-81",
          "0963376217",
          "00123456",
          "Avenida Ipiranga, 7, Sala 301",
          "Bairro Azenha CEP 90160-093 - Porto Alegre / RS",
          "1234",
          "05/03/2024 14:07:09",
          "4324 0311 2223 3300 0181 5800 1000 0012 3411 2345 6781",
          "943240000012345 05/03/2024 14:08:00",
          "123456789012; 098765432109",
          "1.500,1234",
          "IAB1C23",
          "IAC4D56",
          "IAD7E89",
          "12345678901",
          "00654321",
          "00765432",
          "222.333.444-05",
          "José Pereira",
          "Maria Souza",
          "44.555.666/0001-81",
          "33.444.555/0001-81",
          "000123456789",
          "987654",
          "MDF-e emitido em ambiente de homologação!",
          "Sistema emissor: Travio 3b.01/Frota",
          "Série/Nro do MDF-e: 1/1234"}) {
        EXPECT_THAT(texto, HasSubstr(esperado));
    }
    // The line break of the observations separates its two parts.
    EXPECT_THAT(texto, HasSubstr("Entrega agendada\n"));
    EXPECT_THAT(texto, Not(HasSubstr("Entrega agendada Descarga")));
    EXPECT_THAT(texto, HasSubstr("Descarga pelo portao 3"));
}

TEST_F(DAMDFETest, CodigosDeBarrasLidosPorUmLeitorIndependente) {
    TCTe cte = ManifestoComChave();
    std::string codigos = CodigosDoPdf(Gerar(cte));
    EXPECT_THAT(codigos, HasSubstr("CODE-128:" + kChave + "\n"));
    EXPECT_THAT(codigos, HasSubstr("QR-Code:" + cte.qrCodMDFe() + "\n"));
}

TEST_F(DAMDFETest, CNPJAlfanumericoNaMascaraNoNomeENosCodigos) {
    // Set C of Code 128 carries digits only: the letters of the CNPJ need another set, and an
    // independent reader must still find the whole key.
    const std::string chave = "43240312ABC34501DE35580010000012341000000422";
    TCTe cte = teste::ManifestoCompleto();
    cte.infCTe.ID = "MDFe" + chave;
    cte.Emit.CNPJCPF = "12ABC34501DE35";
    const std::string pdf = Gerar(cte);
    EXPECT_EQ(pdf, pasta_.Arquivo("pdf") + "/" + chave + ".pdf");
    const std::string texto = TextoDoPdf(pdf);
    EXPECT_THAT(texto, HasSubstr("12.ABC.345/01DE-35"));
    EXPECT_THAT(texto, HasSubstr("4324 0312 ABC3 4501 DE35 5800 1000 0012 3410 0000 0422"));
    const std::string codigos = CodigosDoPdf(pdf);
    EXPECT_THAT(codigos, HasSubstr("CODE-128:" + chave + "\n"));
    EXPECT_THAT(codigos, HasSubstr("QR-Code:" + cte.qrCodMDFe() + "\n"));
    EXPECT_THAT(cte.qrCodMDFe(), HasSubstr("?chMDFe=" + chave + "&"));
}

TEST_F(DAMDFETest, LetrasDoCNPJQueFormamOPrefixoFicamNaChave) {
    // CNPJ MDFE1234000122: the key holds "MDFE" where the CNPJ begins.
    const std::string chave = "432403MDFE1234000122580010000012341000000424";
    TCTe cte = teste::ManifestoCompleto();
    cte.infCTe.ID = "MDFe" + chave;
    cte.Emit.CNPJCPF = "MDFE1234000122";
    const std::string pdf = Gerar(cte);
    EXPECT_EQ(pdf, pasta_.Arquivo("pdf") + "/" + chave + ".pdf");
    EXPECT_THAT(TextoDoPdf(pdf), HasSubstr("MD.FE1.234/0001-22"));
    EXPECT_THAT(CodigosDoPdf(pdf), HasSubstr("CODE-128:" + chave + "\n"));
}

TEST_F(DAMDFETest, MensagemDeSituacaoNoPdf) {
    struct Caso {
        TTipoAmbiente ambiente;
        int cStat;
        std::string esperada;  // UTF-8; empty: no message at all
    };
    for (const Caso& caso : {
             Caso{TTipoAmbiente::taHomologacao, 101,
                  "MDF-e Cancelado. Nro protocolo: 943240000099999. Amb.: Homologação!"},
             Caso{TTipoAmbiente::taProducao, 132,
                  "MDF-e Encerrado. Nro protocolo: 943240000099999"},
             Caso{TTipoAmbiente::taProducao, 100, ""},
             // Never authorised: the consultation found nothing, or no consultation answered.
             Caso{TTipoAmbiente::taProducao, 217, "SEM VALOR FISCAL"},
             Caso{TTipoAmbiente::taHomologacao, 0, "SEM VALOR FISCAL"},
         }) {
        TCTe cte = ManifestoComChave();
        cte.Ide.tpAmb = caso.ambiente;
        std::string texto = TextoDoPdf(Gerar(cte, caso.cStat));
        if (caso.esperada.empty()) {
            EXPECT_THAT(texto, Not(HasSubstr("MDF-e emitido")));
            EXPECT_THAT(texto, Not(HasSubstr("Nro protocolo")));
            EXPECT_THAT(texto, Not(HasSubstr("SEM VALOR")));
        } else {
            EXPECT_THAT(texto, HasSubstr(caso.esperada));
        }
    }
}

// The status message is a mark across the page, not a line among the others: a text extractor
// finds it whole, in a box as tall as most of the page, and no piece of it among other lines.
TEST_F(DAMDFETest, MensagemDeSituacaoAtravessaAPagina) {
    for (int cStat : {217, 101}) {
        TCTe cte = ManifestoComChave();
        cte.Ide.tpAmb = TTipoAmbiente::taProducao;
        const std::string pdf = Gerar(cte, cStat);
        teste::ResultadoProcesso r = teste::Executar({"pdftotext", "-bbox", pdf, "-"});
        ASSERT_EQ(r.status, 0) << r.saida;
        const std::string marca =
            cStat == 217 ? "SEM VALOR FISCAL" : "MDF-e Cancelado. Nro protocolo: 943240000099999";
        const auto fim = r.saida.find(">" + marca + "</word>");
        ASSERT_NE(fim, std::string::npos) << r.saida;
        const auto inicio = r.saida.rfind("<word", fim);
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        ASSERT_EQ(std::sscanf(r.saida.c_str() + inicio,
                              "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &xMin,
                              &yMin, &xMax, &yMax),
                  4)
            << r.saida.substr(inicio, 100);
        EXPECT_GT(yMax - yMin, 400.0) << marca;  // of the page's 842 points
        // The rest of the page reads as before: the line of quantities holds only its values.
        const std::string texto = TextoDoPdf(pdf);
        EXPECT_THAT(texto,
                    testing::ContainsRegex("123456789012; 098765432109 +1 +0 +3 +0 +1.500,1234"));
    }
}

TEST_F(DAMDFETest, ManifestoSemVeiculoDeTracaoGeraOPdf) {
    TCTe cte = ManifestoComChave();
    cte.InfModal.rodo.veicTracao.Clear();
    std::string texto = TextoDoPdf(Gerar(cte));
    EXPECT_THAT(texto, Not(HasSubstr("IAB1C23")));
    EXPECT_THAT(texto, HasSubstr("IAC4D56"));
}

TEST_F(DAMDFETest, LayoutSemQrCodeGeraSemErro) {
    std::string texto = teste::LerTudo(kLayout);
    std::size_t inicio = texto.find("<imagem nome=\"bqrCode\"");
    ASSERT_NE(inicio, std::string::npos);
    texto.erase(inicio, texto.find("/>", inicio) + 2 - inicio);
    std::string pdf = Gerar(ManifestoComChave(), 100, Layout("semqr.rav", texto));
    std::string codigos = CodigosDoPdf(pdf);
    EXPECT_THAT(codigos, HasSubstr("CODE-128:" + kChave));
    EXPECT_THAT(codigos, Not(HasSubstr("QR-Code")));
}

TEST_F(DAMDFETest, FalhasDoLayoutDizemOArquivoEALinha) {
    struct Caso {
        std::string nome;
        std::string conteudo;  // empty: the file does not exist
        std::string mensagem;
    };
    const std::string pasta = pasta_.Arquivo("");
    for (const Caso& caso : {
             Caso{"ausente.rav", "",
                  std::string("Arquivo de layout do DAMDFe não encontrado: ") + pasta +
                      "ausente.rav"},
             Caso{"malformado.rav", "<layout>\n<relatorio nome=\"rDAMDFe\">\n<pagina>\n</layout>",
                  std::string("Arquivo de layout do DAMDFe inválido: ") + pasta +
                      "malformado.rav (linha 4"},
             Caso{"numero.rav",
                  "<layout>\n<relatorio nome=\"rDAMDFe\">\n<pagina nome=\"pGlobal\">\n"
                  "<texto x=\"1,5\"/>\n</pagina></relatorio></layout>",
                  std::string("Arquivo de layout do DAMDFe inválido: ") + pasta +
                      "numero.rav (linha 4: "},
             Caso{"doctype.rav",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE layout SYSTEM \"/etc/passwd\">\n<layout/>",
                  std::string("Arquivo de layout do DAMDFe inválido: ") + pasta +
                      "doctype.rav (linha 2"},
             Caso{"enorme.rav", "<layout>" + std::string(4u << 20, ' ') + "</layout>",
                  std::string("Arquivo de layout do DAMDFe inválido: ") + pasta +
                      "enorme.rav (maior que o limite de 4194304 bytes)"},
             Caso{"semrelatorio.rav", "<layout><relatorio nome=\"outro\"/></layout>",
                  "O nome do Report informado nao foi encontrado dentro do .rav"},
             Caso{"sempagina.rav",
                  "<layout><relatorio nome=\"rDAMDFe\"><pagina "
                  "nome=\"pGlobal\"/></relatorio></layout>",
                  std::string("A página \"pPage\" informada nao foi encontrada dentro do .rav")},
             Caso{"semglobal.rav",
                  "<layout><relatorio nome=\"rDAMDFe\"><pagina "
                  "nome=\"pPage\"/></relatorio></layout>",
                  std::string("A página \"pGlobal\" informada nao foi encontrada dentro do .rav")},
         }) {
        SCOPED_TRACE(caso.nome);
        std::string caminho =
            caso.conteudo.empty() ? pasta_.Arquivo(caso.nome) : Layout(caso.nome, caso.conteudo);
        try {
            Gerar(ManifestoComChave(), 100, caminho);
            ADD_FAILURE() << "no failure";
        } catch (const Erro& erro) {
            EXPECT_THAT(erro.what(), HasSubstr(caso.mensagem));
        }
        EXPECT_FALSE(std::filesystem::exists(pasta_.Arquivo("pdf") + "/" + kChave + ".pdf"));
    }
}

TEST_F(DAMDFETest, LogoDeGigabytesNaoEhLido) {
    std::string logo = Layout("logo.png", "\x89PNG\r\n\x1a\n");
    std::filesystem::resize_file(logo, 4ull << 30);  // sparse: no disk taken
    ProtocoloDAMDFE parametros;
    ConfiguracaoDAMDFE configuracao = Configuracao();
    configuracao.LogoMarca = logo;
    try {
        GerarDAMDFE(ManifestoComChave(), parametros, configuracao);
        ADD_FAILURE() << "no failure";
    } catch (const Erro& erro) {
        EXPECT_THAT(erro.what(), HasSubstr("Falha ao gerar o DAMDFe: a imagem " + logo +
                                           std::string(" é maior que o limite de 16777216 bytes")));
    }
}

TEST_F(DAMDFETest, LogoInvalidoEhFalhaDeGeracao) {
    std::string logo = Layout("logo.png", "isto nao e uma imagem");
    ProtocoloDAMDFE parametros;
    ConfiguracaoDAMDFE configuracao = Configuracao();
    configuracao.LogoMarca = logo;
    try {
        GerarDAMDFE(ManifestoComChave(), parametros, configuracao);
        ADD_FAILURE() << "no failure";
    } catch (const Erro& erro) {
        EXPECT_THAT(erro.what(), HasSubstr("Falha ao gerar o DAMDFe: "));
    }
}

TEST_F(DAMDFETest, LogoPngAparece) {
    std::string base = pasta_.Arquivo("logo");
    // A real PNG: a page of the DAMDFE itself, made small.
    std::string pdf = Gerar(ManifestoComChave());
    ASSERT_EQ(teste::Executar({"pdftoppm", "-r", "10", "-png", "-singlefile", pdf, base}).status,
              0);
    ProtocoloDAMDFE parametros;
    ConfiguracaoDAMDFE configuracao = Configuracao();
    configuracao.LogoMarca = base + ".png";
    std::string comLogo = GerarDAMDFE(ManifestoComChave(), parametros, configuracao);
    teste::ResultadoProcesso imagens = teste::Executar({"pdfimages", "-list", comLogo});
    EXPECT_THAT(imagens.saida, HasSubstr("image"));
    EXPECT_THAT(imagens.saida, HasSubstr(" 1 ")) << imagens.saida;
}

TEST_F(DAMDFETest, AbrirPDFEntregaOArquivoAoVisualizadorSemEsperar) {
    std::string bin = pasta_.Arquivo("bin");
    std::filesystem::create_directory(bin);
    std::string marca = pasta_.Arquivo("aberto.txt");
    teste::GravarTudo(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + marca +
                                             ".tmp' && mv '" + marca + ".tmp' '" + marca + "'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    std::string caminhoAntigo = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + caminhoAntigo).c_str(), 1);

    TCTe cte = ManifestoComChave();
    std::string pastaPdf = pasta_.Arquivo("pdf") + "/";
    // After an issue it waits for the file and the authorisation; the DAMDFE command does not.
    EXPECT_FALSE(AbrirPDF(cte, pastaPdf, "S", true, true));
    EXPECT_FALSE(AbrirPDF(cte, pastaPdf, "s", false, true));
    std::string pdf = Gerar(cte);
    EXPECT_FALSE(AbrirPDF(cte, pastaPdf, "S", true, false));
    EXPECT_TRUE(AbrirPDF(cte, pastaPdf, "S", true, true));
    for (int i = 0; i < 100 && !std::filesystem::exists(marca); ++i) {
        teste::Executar({"sleep", "0.05"});
    }
    ::setenv("PATH", caminhoAntigo.c_str(), 1);
    ASSERT_TRUE(std::filesystem::exists(marca));
    EXPECT_EQ(teste::LerTudo(marca), pdf);
}

}  // namespace
}  // namespace travio
