#include "platform/RepositorioCertificados.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/CertificadoDigitalInterno.h"
#include "support/Instalacao.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

size_t Ocorrencias(const std::string& texto, const std::string& parte) {
    size_t n = 0;
    for (size_t pos = texto.find(parte); pos != std::string::npos;
         pos = texto.find(parte, pos + 1)) {
        ++n;
    }
    return n;
}

// openssl run on a file; what it prints.
std::string OpenSsl(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), "openssl");
    auto r = teste::Executar(argumentos);
    EXPECT_EQ(r.status, 0) << r.saida;
    return r.saida;
}

// The TLS client gets the certificate and key in memory; openssl must read back the same
// certificate, a key that belongs to it, and the chain that came with it.
TEST(CertificadoDigital, CertificateAndKeyLeaveTheStoreAsPemInMemory) {
    struct Caso {
        std::vector<std::string> arquivos;
        size_t certificadosNoPem;
    };
    const Caso casos[] = {
        // The PKCS#12 file carries the test CA as its chain.
        {{"emitente.pfx"}, 2},
        {{"emitente.crt", "emitente.key"}, 1},
    };
    for (const auto& caso : casos) {
        teste::PastaTemporaria loja;
        teste::PastaTemporaria saida;
        for (const auto& arquivo : caso.arquivos) {
            fs::copy_file(teste::PastaCertificadosTeste() + "/" + arquivo,
                          loja.Caminho() / arquivo);
        }
        RepositorioCertificados repositorio(loja.Caminho().string(), teste::kSenhaCertificados);
        ASSERT_EQ(repositorio.Certificados().size(), 1u) << caso.arquivos[0];
        const CertificadoDigital& certificado = *repositorio.Certificados()[0];
        EXPECT_EQ(certificado.NumeroSerie(), "1A2B3C");

        std::string pem = CertificadoPEM(certificado);
        std::string chave = ChavePrivadaPEM(certificado);
        EXPECT_EQ(Ocorrencias(pem, "-----BEGIN CERTIFICATE-----"), caso.certificadosNoPem);
        EXPECT_EQ(chave.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);

        teste::GravarTudo(saida.Arquivo("c.pem"), pem);
        teste::GravarTudo(saida.Arquivo("k.pem"), chave);
        EXPECT_EQ(OpenSsl({"x509", "-in", saida.Arquivo("c.pem"), "-noout", "-serial"}),
                  "serial=1A2B3C\n");
        EXPECT_EQ(OpenSsl({"pkey", "-in", saida.Arquivo("k.pem"), "-pubout"}),
                  OpenSsl({"x509", "-in", saida.Arquivo("c.pem"), "-noout", "-pubkey"}));
        OpenSsl({"x509", "-in", saida.Arquivo("c.pem"), "-outform", "DER", "-out",
                 saida.Arquivo("c.der")});
        OpenSsl({"base64", "-A", "-in", saida.Arquivo("c.der"), "-out", saida.Arquivo("c.b64")});
        EXPECT_EQ(teste::LerTudo(saida.Arquivo("c.b64")), certificado.CertificadoBase64());

        ApagarSegredo(chave);
        EXPECT_TRUE(chave.empty());
    }
}

// Many A1 files in use come from tools that protect them with RC2 and 3DES, which OpenSSL 3 keeps
// in its legacy provider.
TEST(RepositorioCertificados, FileInLegacyAlgorithmsOpensAsWell) {
    teste::PastaTemporaria loja;
    const std::string origem = teste::PastaCertificadosTeste() + "/emitente";
    OpenSsl({"pkcs12", "-export", "-legacy", "-inkey", origem + ".key", "-in", origem + ".crt",
             "-passout", std::string("pass:") + teste::kSenhaCertificados, "-out",
             loja.Arquivo("legado.pfx")});
    RepositorioCertificados repositorio(loja.Caminho().string(), teste::kSenhaCertificados);
    ASSERT_EQ(repositorio.Certificados().size(), 1u);
    EXPECT_EQ(repositorio.Certificados()[0]->NumeroSerie(), "1A2B3C");
    EXPECT_TRUE(repositorio.Ignorados().empty());
}

// A file costs its key derivations: once a certificate is accepted, those after it stay shut.
TEST(RepositorioCertificados, OpeningStopsAtTheFirstAcceptedCertificate) {
    teste::PastaTemporaria loja;
    for (const char* arquivo : {"emitente.pfx", "filial.pfx", "outrasenha.pfx"}) {
        fs::copy_file(teste::PastaCertificadosTeste() + "/" + arquivo, loja.Caminho() / arquivo);
    }
    auto filial = [](const CertificadoDigital& c) { return c.NumeroSerie() == "2B3C4D"; };
    RepositorioCertificados parcial(loja.Caminho().string(), teste::kSenhaCertificados, filial);
    ASSERT_EQ(parcial.Certificados().size(), 2u);
    EXPECT_EQ(parcial.Certificados()[1]->NumeroSerie(), "2B3C4D");
    EXPECT_TRUE(parcial.Ignorados().empty());

    RepositorioCertificados inteiro(loja.Caminho().string(), teste::kSenhaCertificados);
    EXPECT_EQ(inteiro.Certificados().size(), 2u);
    EXPECT_EQ(inteiro.Ignorados(), std::vector<std::string>{"outrasenha.pfx"});
}

// A key in the clear is the secret itself: a store where the group or others can read one is
// refused with the chmod that closes it, even when another file would have been taken; a key
// under a password, a PKCS#12 file, or a folder nobody else may enter are no exposure.
TEST(RepositorioCertificados, KeyInTheClearThatOthersCanReadRefusesTheStore) {
    const std::string origem = teste::PastaCertificadosTeste() + "/emitente";
    struct Caso {
        const char* nome;
        unsigned pasta;
        unsigned chave;
        bool cifrada;
        bool recusada;
    };
    const Caso casos[] = {
        {"legivel por todos", 0755, 0644, false, true},
        {"legivel pelo grupo", 0750, 0640, false, true},
        {"so do dono", 0755, 0600, false, false},
        {"pasta fechada", 0700, 0644, false, false},
        {"cifrada", 0755, 0644, true, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::PastaTemporaria loja;
        const std::string chave = loja.Arquivo("b-emitente.key");
        fs::copy_file(origem + ".crt", loja.Caminho() / "b-emitente.crt");
        if (caso.cifrada) {
            OpenSsl({"pkcs8", "-topk8", "-v2", "aes-256-cbc", "-in", origem + ".key", "-out", chave,
                     "-passout", std::string("pass:") + teste::kSenhaCertificados});
        } else {
            fs::copy_file(origem + ".key", chave);
        }
        // Taken first, so the store would not need the key file at all.
        fs::copy_file(origem + ".pfx", loja.Caminho() / "a-emitente.pfx");
        fs::permissions(loja.Arquivo("a-emitente.pfx"), fs::perms(0644));
        fs::permissions(chave, fs::perms(caso.chave));
        fs::permissions(loja.Caminho(), fs::perms(caso.pasta));
        try {
            RepositorioCertificados repositorio(loja.Caminho().string(), teste::kSenhaCertificados,
                                                [](const CertificadoDigital&) { return true; });
            EXPECT_FALSE(caso.recusada);
            EXPECT_EQ(repositorio.Certificados().size(), 1u);
        } catch (const std::exception& e) {
            EXPECT_TRUE(caso.recusada) << e.what();
            EXPECT_EQ(std::string(e.what()), "Chave privada sem senha " + chave +
                                                 " pode ser lida por outros usuarios; corrija "
                                                 "com: chmod go-r " +
                                                 chave);
        }
    }
}

}  // namespace
}  // namespace travio

namespace travio {
namespace {

// The holder's number as the authority compares it with the issuer: the ICP-Brasil fields of
// the alternative name when the certificate has them, else the number after the CN's colon.
TEST(CertificadoDigital, HolderNumberComesFromTheIcpBrasilFieldsOrTheCommonName) {
    teste::PastaTemporaria loja;
    const struct {
        const char* arquivo;
        const char* documento;
    } casos[] = {
        {"emitente.pfx", "12345678000195"},
        {"icp.pfx", "11222333000181"},
        {"pessoa.pfx", "11144477735"},
        {"servidor.crt", ""},
    };
    for (const auto& caso : casos) {
        fs::remove_all(loja.Caminho());
        fs::create_directories(loja.Caminho());
        const std::string origem = teste::PastaCertificadosTeste() + "/" + caso.arquivo;
        fs::copy_file(origem, loja.Caminho() / caso.arquivo);
        if (std::string(caso.arquivo).ends_with(".crt")) {
            const std::string chave = origem.substr(0, origem.size() - 4) + ".key";
            fs::copy_file(chave, loja.Caminho() / "servidor.key");
            fs::permissions(loja.Caminho() / "servidor.key", fs::perms::owner_read);
        }
        RepositorioCertificados repositorio(loja.Caminho().string(), teste::kSenhaCertificados);
        ASSERT_EQ(repositorio.Certificados().size(), 1u) << caso.arquivo;
        EXPECT_EQ(repositorio.Certificados()[0]->DocumentoTitular(), caso.documento)
            << caso.arquivo;
    }
}

}  // namespace
}  // namespace travio
