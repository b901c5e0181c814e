#include "platform/RepositorioCertificados.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/CertificadoDigitalInterno.h"
#include "platform/Erro.h"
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

template <typename T, void (*Liberar)(T*)>
struct Liberador {
    void operator()(T* objeto) const { Liberar(objeto); }
};
void LiberarBolsas(STACK_OF(PKCS12_SAFEBAG) * bolsas) {
    sk_PKCS12_SAFEBAG_pop_free(bolsas, PKCS12_SAFEBAG_free);
}
void LiberarCofres(STACK_OF(PKCS7) * cofres) {
    sk_PKCS7_pop_free(cofres, PKCS7_free);
}
using Bio = std::unique_ptr<BIO, Liberador<BIO, BIO_free_all>>;
using Certificado = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using Chave = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;
using Bolsas =
    std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), Liberador<STACK_OF(PKCS12_SAFEBAG), LiberarBolsas>>;
using Cofres = std::unique_ptr<STACK_OF(PKCS7), Liberador<STACK_OF(PKCS7), LiberarCofres>>;
using Pacote = std::unique_ptr<PKCS12, Liberador<PKCS12, PKCS12_free>>;

// A PKCS#12 file put together bag by bag, as tools other than openssl's export may write it:
// the certificates (PEM files) in the order given, those marked carrying the key's local key id,
// which the key carries when any does.
std::string Pkcs12Montado(const std::vector<std::pair<std::string, bool>>& certificados,
                          const std::string& chavePem) {
    static const unsigned char kId[] = "chave-1";
    const char* senha = teste::kSenhaCertificados;
    Bolsas bolsasCertificados(sk_PKCS12_SAFEBAG_new_null());
    STACK_OF(PKCS12_SAFEBAG)* destino = bolsasCertificados.get();
    bool comId = false;
    for (const auto& [arquivo, marcado] : certificados) {
        Bio bio(BIO_new_file(arquivo.c_str(), "r"));
        Certificado certificado(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        PKCS12_SAFEBAG* bolsa = PKCS12_add_cert(&destino, certificado.get());
        EXPECT_NE(bolsa, nullptr) << arquivo;
        if (marcado) {
            PKCS12_add_localkeyid(bolsa, const_cast<unsigned char*>(kId), sizeof kId - 1);
            comId = true;
        }
    }
    Bio bioChave(BIO_new_file(chavePem.c_str(), "r"));
    Chave chave(PEM_read_bio_PrivateKey(bioChave.get(), nullptr, nullptr, nullptr));
    Bolsas bolsasChave(sk_PKCS12_SAFEBAG_new_null());
    destino = bolsasChave.get();
    PKCS12_SAFEBAG* bolsaChave =
        PKCS12_add_key(&destino, chave.get(), 0, 0, NID_aes_256_cbc, senha);
    EXPECT_NE(bolsaChave, nullptr);
    if (comId) {
        PKCS12_add_localkeyid(bolsaChave, const_cast<unsigned char*>(kId), sizeof kId - 1);
    }
    Cofres cofres(sk_PKCS7_new_null());
    STACK_OF(PKCS7)* lista = cofres.get();
    EXPECT_EQ(PKCS12_add_safe(&lista, bolsasCertificados.get(),
                              NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 0, senha),
              1);
    EXPECT_EQ(PKCS12_add_safe(&lista, bolsasChave.get(), -1, 0, nullptr), 1);
    Pacote pacote(PKCS12_add_safes(cofres.get(), 0));
    EXPECT_EQ(PKCS12_set_mac(pacote.get(), senha, -1, nullptr, 0, 0, nullptr), 1);
    unsigned char* der = nullptr;
    const int tamanho = i2d_PKCS12(pacote.get(), &der);
    std::string arquivo(reinterpret_cast<const char*>(der), static_cast<size_t>(tamanho));
    OPENSSL_free(der);
    return arquivo;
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
    EXPECT_TRUE(repositorio.Certificados()[0]->ChaveDisponivel());
}

// A file may carry its chain before the holder's certificate; the key is paired with its own
// certificate by their local key id or, when the file has none, by the key itself.
TEST(RepositorioCertificados, KeyIsPairedWithItsOwnCertificateWhateverTheOrder) {
    const std::string origem = teste::PastaCertificadosTeste() + "/";
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, bool>> certificados;
        size_t cadeia;
    };
    const Caso casos[] = {
        {"CA first, local key id",
         {{origem + "ca.pem", false}, {origem + "emitente.crt", true}},
         1},
        {"CA first, no local key id",
         {{origem + "ca.pem", false}, {origem + "emitente.crt", false}},
         1},
        {"another holder first",
         {{origem + "filial.crt", false},
          {origem + "ca.pem", false},
          {origem + "emitente.crt", true}},
         2},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::PastaTemporaria loja;
        teste::PastaTemporaria saida;
        teste::GravarTudo(loja.Arquivo("montado.pfx"),
                          Pkcs12Montado(caso.certificados, origem + "emitente.key"));
        RepositorioCertificados repositorio(loja.Caminho().string(), teste::kSenhaCertificados);
        ASSERT_EQ(repositorio.Certificados().size(), 1u);
        const CertificadoDigital& certificado = *repositorio.Certificados()[0];
        EXPECT_EQ(certificado.NumeroSerie(), "1A2B3C");
        EXPECT_EQ(certificado.Dados().cadeia.size(), caso.cadeia);
        std::string chave = ChavePrivadaPEM(certificado);
        teste::GravarTudo(saida.Arquivo("k.pem"), chave);
        ApagarSegredo(chave);
        EXPECT_EQ(OpenSsl({"pkey", "-in", saida.Arquivo("k.pem"), "-pubout"}),
                  OpenSsl({"x509", "-in", origem + "emitente.crt", "-noout", "-pubkey"}));
    }
}

// A key costs its derivation: the store reads every file's certificates and decrypts a key only
// for the certificate the lookup takes. A taken file whose key does not open is skipped and the
// opening goes on, as for any file that does not open.
TEST(RepositorioCertificados, OnlyTheTakenCertificatesKeyIsDecrypted) {
    teste::PastaTemporaria loja;
    teste::GravarPkcs12ComChaveDeOutraSenha(loja.Arquivo("a-chave-de-outra-senha.pfx"));
    fs::copy_file(teste::PastaCertificadosTeste() + "/filial.pfx", loja.Caminho() / "b-filial.pfx");
    const std::string pasta = loja.Caminho().string();

    RepositorioCertificados filial(
        pasta, teste::kSenhaCertificados,
        [](const CertificadoDigital& c) { return c.NumeroSerie() == "2B3C4D"; });
    ASSERT_EQ(filial.Certificados().size(), 2u);
    EXPECT_EQ(filial.Certificados()[0]->NumeroSerie(), "1A2B3C");
    EXPECT_TRUE(filial.Ignorados().empty());
    EXPECT_TRUE(filial.Certificados()[1]->ChaveDisponivel());
    // Asked for at last, the key that was never needed does not open, and cannot be used.
    EXPECT_FALSE(filial.Certificados()[0]->ChaveDisponivel());
    EXPECT_THROW(ChavePrivadaPEM(*filial.Certificados()[0]), Erro);

    RepositorioCertificados primeiro(pasta, teste::kSenhaCertificados,
                                     [](const CertificadoDigital&) { return true; });
    ASSERT_EQ(primeiro.Certificados().size(), 1u);
    EXPECT_EQ(primeiro.Certificados()[0]->NumeroSerie(), "2B3C4D");
    EXPECT_EQ(primeiro.Ignorados(), std::vector<std::string>{"a-chave-de-outra-senha.pfx"});
}

// The MAC of a file is checked before its key is taken, even when its certificates were read
// without it: a file changed after it was made gives no key.
TEST(RepositorioCertificados, FileThatFailsItsMacGivesNoKey) {
    teste::PastaTemporaria loja;
    const std::string origem = teste::PastaCertificadosTeste() + "/emitente";
    const std::string arquivo = loja.Arquivo("alterado.pfx");
    OpenSsl({"pkcs12", "-export", "-certpbe", "NONE", "-inkey", origem + ".key", "-in",
             origem + ".crt", "-passout", std::string("pass:") + teste::kSenhaCertificados, "-out",
             arquivo});
    std::string conteudo = teste::LerTudo(arquivo);
    const auto nome = conteudo.find("TRAVIO LTDA");
    ASSERT_NE(nome, std::string::npos);
    conteudo[nome + 5] = 'A';
    teste::GravarTudo(arquivo, conteudo);

    RepositorioCertificados repositorio(loja.Caminho().string(), teste::kSenhaCertificados,
                                        [](const CertificadoDigital&) { return true; });
    EXPECT_TRUE(repositorio.Certificados().empty());
    EXPECT_EQ(repositorio.Ignorados(), std::vector<std::string>{"alterado.pfx"});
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
