#include <gtest/gtest.h>

#include <filesystem>

#include "config/Configuracoes.h"
#include "platform/Erro.h"
#include "platform/Relogio.h"
#include "support/Instalacao.h"
#include "support/PastaTemporaria.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

const std::string kCNPJ = "12345678000195";

class ObterCertificado : public ::testing::Test {
  protected:
    void Instalar(const std::string& arquivo, const std::string& comoNome = "") {
        fs::copy_file(teste::PastaCertificadosTeste() + "/" + arquivo,
                      loja.Caminho() / (comoNome.empty() ? arquivo : comoNome));
    }
    TCertificadosConf Configuracao(const std::string& numeroSerie = "",
                                   const std::string& senha = teste::kSenhaCertificados) {
        TCertificadosConf conf(kCNPJ);
        conf.Repositorio = loja.Caminho().string();
        conf.Senha = senha;
        conf.DefinirNumeroSerie(numeroSerie);
        return conf;
    }
    std::string Escolhido(TCertificadosConf conf) {
        return fs::path(conf.ObterCertificado()->Arquivo()).filename().string();
    }
    teste::PastaTemporaria loja;
};

TEST_F(ObterCertificado, ExpiredSerialNumberGivesWayToValidCertificateOfTheIssuer) {
    Instalar("vencido.pfx", "a-vencido.pfx");
    Instalar("emitente.pfx");
    EXPECT_EQ(Escolhido(Configuracao("00 F0 0D")), "emitente.pfx");
}

TEST_F(ObterCertificado, ExpiryIsJudgedByTheClock) {
    Instalar("vencido.pfx", "a-vencido.pfx");
    Instalar("emitente.pfx");
    // 2020-01-15: the expired one was still valid then.
    RelogioFixo relogio(1579046400);
    EXPECT_EQ(Escolhido(Configuracao("F00D")), "a-vencido.pfx");
}

TEST_F(ObterCertificado, SerialNumberComesFirstWhateverItsCaseBlanksAndZeros) {
    Instalar("emitente.pfx");
    Instalar("filial.pfx");
    EXPECT_EQ(Escolhido(Configuracao(" 00 2b 3c 4d ")), "filial.pfx");
}

TEST_F(ObterCertificado, FullCnpjBeatsRootNumberWhateverTheOrder) {
    Instalar("filial.pfx", "a-filial.pfx");
    Instalar("emitente.pfx", "b-emitente.pfx");
    Instalar("outra.pfx", "0-outra.pfx");
    EXPECT_EQ(Escolhido(Configuracao()), "b-emitente.pfx");
}

TEST_F(ObterCertificado, RootNumberIsTheLastResort) {
    Instalar("outra.pfx");
    Instalar("filial.pfx");
    EXPECT_EQ(Escolhido(Configuracao("999999")), "filial.pfx");
}

TEST_F(ObterCertificado, PemPairServesAsWellAsPkcs12) {
    Instalar("emitente.crt", "par.crt");
    Instalar("emitente.key", "par.key");
    auto certificado = Configuracao().ObterCertificado();
    EXPECT_EQ(certificado->NumeroSerie(), "1A2B3C");
    EXPECT_NE(certificado->Sujeito().find(kCNPJ), std::string::npos);
    EXPECT_FALSE(certificado->CertificadoBase64().empty());
}

TEST_F(ObterCertificado, UnreadableFilesAreSkipped) {
    Instalar("outrasenha.pfx", "a-outrasenha.pfx");
    teste::GravarTudo((loja.Caminho() / "b-lixo.pfx").string(), "isto nao e um pkcs12");
    Instalar("emitente.crt", "c-sem-chave.crt");
    Instalar("emitente.pfx", "d-emitente.pfx");
    EXPECT_EQ(Escolhido(Configuracao()), "d-emitente.pfx");

    RepositorioCertificados repositorio(loja.Caminho().string(), teste::kSenhaCertificados);
    EXPECT_EQ(repositorio.Certificados().size(), 1u);
    EXPECT_EQ(repositorio.Ignorados(),
              (std::vector<std::string>{"a-outrasenha.pfx", "b-lixo.pfx"}));
}

// Only the key of the certificate the lookup takes is decrypted; one that does not open leaves
// the lookup going on to the next file, the first search's or a later one's, and counts among
// the files that do not open when nothing is found.
TEST_F(ObterCertificado, CertificateWhoseKeyDoesNotOpenIsPassedOver) {
    teste::GravarPkcs12ComChaveDeOutraSenha(
        (loja.Caminho() / "a-chave-de-outra-senha.pfx").string());
    try {
        Configuracao().ObterCertificado();
        ADD_FAILURE() << "took the certificate whose key does not open";
    } catch (const Erro& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Certificado Digital nao encontrado! (pasta " + loja.Caminho().string() +
                      ": 1 arquivo, 1 nao abre com a senha; CNPJ " + kCNPJ + ")");
    }
    Instalar("emitente.pfx", "b-emitente.pfx");
    // By the full CNPJ, the search that ends the opening of the store; then with a serial number
    // that is not there, when every file is read and the CNPJ search comes after.
    EXPECT_EQ(Escolhido(Configuracao()), "b-emitente.pfx");
    EXPECT_EQ(Escolhido(Configuracao("999999")), "b-emitente.pfx");
}

TEST_F(ObterCertificado, NothingUsableGivesTheMessageThenWhatWasLookedForAndFound) {
    struct Caso {
        std::vector<std::string> arquivos;
        std::string senha;
        std::string numeroSerie;
        std::string detalhe;  // after the folder's path
    };
    const std::string cnpj = "CNPJ " + kCNPJ;
    const Caso casos[] = {
        {{}, teste::kSenhaCertificados, "", ": nenhum arquivo de certificado; " + cnpj},
        {{"vencido.pfx"},
         teste::kSenhaCertificados,
         "",
         ": 1 arquivo; " + cnpj + "; 1 vencido em 31/01/2020"},
        {{"vencido.pfx", "outra.pfx"},
         teste::kSenhaCertificados,
         "00 F0 0D",
         ": 2 arquivos; " + cnpj + "; 1 vencido em 31/01/2020; 1 de outro CNPJ"},
        {{"vencido.pfx"},
         teste::kSenhaCertificados,
         "ABC",
         ": 1 arquivo; NumSerie ABC nao encontrado; " + cnpj + "; 1 vencido em 31/01/2020"},
        {{"emitente.pfx"}, "senha-errada-123", "", ": 1 arquivo, 1 nao abre com a senha; " + cnpj},
        {{"emitente.pfx", "filial.pfx"},
         "",
         "",
         ": 2 arquivos, 2 nao abrem com a senha vazia; " + cnpj},
        {{"outra.pfx", "outrasenha.pfx"},
         teste::kSenhaCertificados,
         "",
         ": 2 arquivos, 1 nao abre com a senha; " + cnpj + "; 1 de outro CNPJ"},
    };
    for (const auto& caso : casos) {
        fs::remove_all(loja.Caminho());
        fs::create_directories(loja.Caminho());
        for (const auto& arquivo : caso.arquivos) {
            Instalar(arquivo);
        }
        try {
            Configuracao(caso.numeroSerie, caso.senha).ObterCertificado();
            ADD_FAILURE() << "found a certificate with " << caso.arquivos.size() << " files";
        } catch (const Erro& e) {
            const std::string mensagem = e.what();
            EXPECT_EQ(mensagem, "Certificado Digital nao encontrado! (pasta " +
                                    loja.Caminho().string() + caso.detalhe + ")");
            if (!caso.senha.empty()) {
                EXPECT_EQ(mensagem.find(caso.senha), std::string::npos) << mensagem;
            }
        }
    }
}

TEST_F(ObterCertificado, MissingStoreFolderIsNamed) {
    for (const std::string& cnpj : {kCNPJ, std::string()}) {
        TCertificadosConf conf(cnpj);
        conf.Repositorio = (loja.Caminho() / "nao-existe").string();
        conf.DefinirNumeroSerie("1A2B3C");
        try {
            conf.ObterCertificado();
            ADD_FAILURE();
        } catch (const Erro& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Certificado Digital nao encontrado! (pasta " + conf.Repositorio +
                          " nao existe; NumSerie 1A2B3C nao encontrado; " +
                          (cnpj.empty() ? "CNPJ do emitente nao configurado" : "CNPJ " + cnpj) +
                          ")");
        }
    }
}

TEST_F(ObterCertificado, FoundCertificateIsKeptForTheRun) {
    Instalar("emitente.pfx");
    TCertificadosConf conf = Configuracao();
    auto primeiro = conf.ObterCertificado();
    fs::remove(loja.Caminho() / "emitente.pfx");
    EXPECT_EQ(conf.ObterCertificado(), primeiro);
}

}  // namespace
}  // namespace travio
