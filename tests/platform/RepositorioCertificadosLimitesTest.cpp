#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/RepositorioCertificados.h"
#include "support/Instalacao.h"
#include "support/PastaTemporaria.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

bool Ignorado(const RepositorioCertificados& repositorio, const std::string& nome) {
    const auto& ignorados = repositorio.Ignorados();
    return std::find(ignorados.begin(), ignorados.end(), nome) != ignorados.end();
}

// What the store may hold besides certificates: files far too large to be one (sparse, so they
// cost no disk), links that loop or lead nowhere, a folder and a pipe with a certificate's name,
// and hundreds of small files. Each is passed over quickly, and the certificate named last is
// still found.
TEST(RepositorioCertificadosLimites, FilesNoCertificateCanBeArePassedOverWithoutReadingThem) {
    teste::PastaTemporaria loja;
    const fs::path pasta = loja.Caminho();
    const std::string certificados = teste::PastaCertificadosTeste();

    teste::GravarTudo((pasta / "a-enorme.pfx").string(), "");
    fs::resize_file(pasta / "a-enorme.pfx", 2ull << 30);
    fs::copy_file(certificados + "/emitente.crt", pasta / "b-par.crt");
    teste::GravarTudo((pasta / "b-par.key").string(), "");
    fs::resize_file(pasta / "b-par.key", (1u << 20) + 1);
    fs::create_symlink("c-laco2.pfx", pasta / "c-laco1.pfx");
    fs::create_symlink("c-laco1.pfx", pasta / "c-laco2.pfx");
    fs::create_symlink("nada.pfx", pasta / "c-solto.pfx");
    fs::create_symlink(pasta / "a-enorme.pfx", pasta / "c-ligado.p12");
    fs::create_directory(pasta / "d-pasta.pfx");
    ASSERT_EQ(::mkfifo((pasta / "d-tubo.pfx").c_str(), 0600), 0);
    for (int i = 0; i < 500; ++i) {
        teste::GravarTudo((pasta / ("e-" + std::to_string(i) + ".pfx")).string(), "lixo");
    }
    fs::copy_file(certificados + "/emitente.pfx", pasta / "z-emitente.pfx");

    const auto inicio = std::chrono::steady_clock::now();
    RepositorioCertificados repositorio(pasta.string(), teste::kSenhaCertificados);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20));

    ASSERT_EQ(repositorio.Certificados().size(), 1u);
    EXPECT_EQ(fs::path(repositorio.Certificados()[0]->Arquivo()).filename(), "z-emitente.pfx");
    for (const char* nome : {"a-enorme.pfx", "b-par.crt", "c-ligado.p12", "e-499.pfx"}) {
        EXPECT_TRUE(Ignorado(repositorio, nome)) << nome;
    }
}

}  // namespace
}  // namespace travio
