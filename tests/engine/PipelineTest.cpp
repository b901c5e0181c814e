#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/KoraCTe.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "signing/ValidacaoSchema.h"
#include "support/Instalacao.h"
#include "support/ManifestoCompleto.h"
#include "support/PastaTemporaria.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

class PipelineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(pasta.Caminho() / "certs");
        fs::copy_file(teste::PastaCertificadosTeste() + "/emitente.pfx",
                      pasta.Caminho() / "certs/emitente.pfx");
        auto& conf = motor.Configuracoes;
        conf.Certificados.Repositorio = pasta.Arquivo("certs");
        conf.Certificados.Senha = teste::kSenhaCertificados;
        conf.Geral.Salvar = true;
        conf.Geral.PathSalvar = pasta.Arquivo("salvar/");
        conf.Geral.PathSchemas = TRAVIO_SCHEMAS_DIR;
    }
    Conhecimento& Adicionar(TCTe manifesto = teste::ManifestoCompleto()) {
        return motor.DefinirDocumento(std::move(manifesto));
    }

    teste::PastaTemporaria pasta;
    TKoraCTe motor{"12345678000195"};
};

TEST_F(PipelineTest, EveryDocumentIsSignedAndStoredUnderItsKey) {
    TCTe segundo = teste::ManifestoCompleto();
    segundo.Ide.nMDF = 77;
    for (const TCTe& manifesto : {teste::ManifestoCompleto(), segundo}) {
        Conhecimento& item = Adicionar(manifesto);
        motor.AssinarDocumento();
        std::string chave = item.Manifesto.infCTe.ID.substr(4);
        EXPECT_EQ(item.TextoXML, item.Manifesto.XMLAssinado);
        EXPECT_EQ(item.TextoXML.rfind("<MDFe", 0), 0u);
        EXPECT_NE(item.TextoXML.find("<Signature"), std::string::npos);
        EXPECT_EQ(teste::LerTudo(pasta.Arquivo("salvar/" + chave + "-mdfe.xml")), item.TextoXML);
        ValidarConhecimento(item, motor.Configuracoes);
    }
}

TEST_F(PipelineTest, UnsignedDocumentIsSignedBeforeItIsValidated) {
    Conhecimento& item = Adicionar();
    EXPECT_NO_THROW(ValidarConhecimento(item, motor.Configuracoes));
    EXPECT_NE(item.TextoXML.find("<Signature"), std::string::npos);
}

TEST_F(PipelineTest, InvalidDocumentNamesItsNumberAlertsAndReason) {
    TCTe manifesto = teste::ManifestoCompleto();
    manifesto.Ide.UFIni = "XX";
    Conhecimento& item = Adicionar(manifesto);
    try {
        ValidarConhecimento(item, motor.Configuracoes);
        FAIL();
    } catch (const Erro& e) {
        std::string mensagem = e.what();
        EXPECT_EQ(mensagem.rfind(std::string("Falha na validação dos dados do manifesto ") +
                                     std::to_string(manifesto.Ide.nMDF) + "\r\n",
                                 0),
                  0u)
            << mensagem;
        EXPECT_NE(mensagem.find("UFIni"), std::string::npos) << mensagem;
    }
}

// The signature hands its parsed tree to the validation: what the tree is judged to be must be
// what the text would be, the road modal validated where it stands included.
TEST_F(PipelineTest, SignedTreeIsJudgedAsItsTextWouldBe) {
    struct Caso {
        TCTe manifesto;
        std::string motivo;  // a word of the reason; empty when valid
    };
    std::vector<Caso> casos(3, Caso{teste::ManifestoCompleto(), ""});
    casos[1].manifesto.Ide.UFIni = "XX";
    casos[1].motivo = "UFIni";
    casos[2].manifesto.InfModal.rodo.veicTracao.Items(0).placa = "I";
    casos[2].motivo = "placa";
    for (const Caso& caso : casos) {
        Conhecimento& item = Adicionar(caso.manifesto);
        AssinarConhecimento(item, motor.Configuracoes);
        ASSERT_TRUE(item.ArvoreAssinada && !item.ArvoreAssinada->Vazio());
        std::string peloTexto;
        std::string pelaArvore;
        const bool validoPeloTexto =
            ValidarDocumento(item.Manifesto.XMLAssinado, peloTexto, TRAVIO_SCHEMAS_DIR);
        const bool validoPelaArvore = ValidarDocumento(
            item.Manifesto.XMLAssinado, pelaArvore, TRAVIO_SCHEMAS_DIR, item.ArvoreAssinada.get());
        EXPECT_EQ(validoPeloTexto, caso.motivo.empty()) << peloTexto;
        EXPECT_NE(peloTexto.find(caso.motivo), std::string::npos) << peloTexto;
        EXPECT_EQ(validoPelaArvore, validoPeloTexto) << caso.motivo;
        EXPECT_EQ(pelaArvore, peloTexto) << caso.motivo;
        // The validation of the pipeline takes the tree: it is not kept for the rest of the run.
        try {
            ValidarConhecimento(item, motor.Configuracoes);
        } catch (const Erro&) {
        }
        EXPECT_FALSE(item.ArvoreAssinada);
    }
}

TEST_F(PipelineTest, SigningFailureCarriesTheDocumentNumber) {
    motor.Configuracoes.Certificados.Repositorio = pasta.Arquivo("vazio");
    Adicionar();
    try {
        motor.AssinarDocumento();
        FAIL();
    } catch (const Erro& e) {
        EXPECT_EQ(std::string(e.what()), "Certificado Digital nao encontrado! (pasta " +
                                             pasta.Arquivo("vazio") +
                                             " nao existe; CNPJ 12345678000195)");
    }
}

TEST_F(PipelineTest, FileThatCannotBeReadLeavesNoDocumentAndTheReaderSaysWhy) {
    Conhecimento& item = Adicionar();
    motor.AssinarDocumento();
    const std::string assinado =
        teste::LerTudo(pasta.Arquivo("salvar/" + item.Manifesto.infCTe.ID.substr(4) + "-mdfe.xml"));
    const size_t inicio = assinado.find("<vCarga>");
    ASSERT_NE(inicio, std::string::npos);
    const std::string valor = assinado.substr(inicio, assinado.find("</vCarga>") - inicio);
    struct Caso {
        std::string nome;
        std::string texto;
        std::string motivo;
    };
    const Caso casos[] = {
        {"ruim.xml", "<MDFe><infMDFe>", std::string(" não é um XML válido: linha ")},
        {"valor.xml", Substituir(assinado, valor, "<vCarga>185430.5x"),
         std::string(" não pôde ser lido: '185430.5x' não é um número válido (tag vCarga)")},
        {"nao-existe.xml", "", ""},
    };
    for (const auto& caso : casos) {
        const std::string arquivo = pasta.Arquivo(caso.nome);
        if (!caso.texto.empty()) {
            teste::GravarTudo(arquivo, caso.texto);
        }
        std::string motivo;
        Adicionar();
        EXPECT_FALSE(motor.CarregarDocumento(arquivo, motivo)) << caso.nome;
        EXPECT_FALSE(motor.TemDocumento()) << caso.nome;
        EXPECT_NE(motivo.find(arquivo), std::string::npos) << motivo;
        EXPECT_NE(motivo.find(caso.motivo), std::string::npos) << motivo;
    }
}

TEST_F(PipelineTest, SignedFileReadsBackIntoTheSameDocument) {
    Conhecimento& item = Adicionar();
    motor.AssinarDocumento();
    std::string chave = item.Manifesto.infCTe.ID.substr(4);
    motor.Configuracoes.Geral.TZD = "-03:00";
    std::string motivo;
    const int numero = item.Manifesto.Ide.nMDF;
    ASSERT_TRUE(motor.CarregarDocumento(pasta.Arquivo("salvar/" + chave + "-mdfe.xml"), motivo))
        << motivo;
    const TCTe& lido = motor.Documento().Manifesto;
    EXPECT_EQ(lido.infCTe.ID, chave);
    EXPECT_EQ(lido.Ide.nMDF, numero);
    EXPECT_FALSE(lido.signature.SignatureValue.empty());
    EXPECT_EQ(lido.TZD, "-03:00");
}

TEST_F(PipelineTest, UnsignedXmlGoesToTheSaveFolderUnderTheKey) {
    fs::create_directories(pasta.Caminho() / "salvar");
    Conhecimento& item = Adicionar();
    ASSERT_TRUE(item.GravarXML("", motor.Configuracoes.Geral));
    std::string chave = item.Manifesto.infCTe.ID.substr(4);
    std::string texto = teste::LerTudo(pasta.Arquivo("salvar/" + chave + "-mdfe.xml"));
    EXPECT_EQ(texto.rfind("<MDFe", 0), 0u);
    EXPECT_EQ(texto.find("<Signature"), std::string::npos);
    EXPECT_TRUE(item.GravarXML(pasta.Arquivo("outro.xml"), motor.Configuracoes.Geral));
    EXPECT_FALSE(item.GravarXML(pasta.Arquivo("nao/existe/x.xml"), motor.Configuracoes.Geral));
}

}  // namespace
}  // namespace travio
