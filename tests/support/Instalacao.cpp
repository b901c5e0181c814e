#include "support/Instalacao.h"

#include <filesystem>
#include <stdexcept>

#include "platform/RepositorioCertificados.h"

namespace travio::teste {
namespace fs = std::filesystem;

std::string PastaCertificadosTeste() {
    std::string pasta = std::string(TRAVIO_TEST_DATA_DIR) + "/certificados";
    // The newest fixtures: a folder made before them is made again.
    const auto completa = [&] {
        return fs::exists(pasta + "/pronto") && fs::exists(pasta + "/pessoa.pfx") &&
               fs::exists(pasta + "/alfanumerico.pfx");
    };
    if (!completa()) {
        auto r =
            Executar({std::string(TRAVIO_SOURCE_DIR) + "/tests/support/gerar-certificados", pasta});
        if (r.status != 0 || !completa()) {
            throw std::runtime_error("could not make test certificates: " + r.saida);
        }
    }
    return pasta;
}

std::shared_ptr<const CertificadoDigital> CertificadoEmitenteDeTeste() {
    static const RepositorioCertificados repositorio(PastaCertificadosTeste(), kSenhaCertificados);
    for (const auto& c : repositorio.Certificados()) {
        if (c->Arquivo().ends_with("emitente.pfx")) {
            return c;
        }
    }
    return nullptr;
}

void GravarPkcs12ComChaveDeOutraSenha(const std::string& destino) {
    const std::string origem = PastaCertificadosTeste() + "/emitente";
    const ResultadoProcesso r = Executar({"openssl", "pkcs12", "-export", "-nomac", "-certpbe",
                                          "NONE", "-inkey", origem + ".key", "-in", origem + ".crt",
                                          "-passout", "pass:outra-senha", "-out", destino});
    if (r.status != 0) {
        throw std::runtime_error("openssl pkcs12 -export: " + r.saida);
    }
}

Instalacao::Instalacao() {
    fs::copy_file(TRAVIO_BINARY, pasta_.Caminho() / "travio");
    fs::create_directories(pasta_.Caminho() / "Certificados");
    fs::copy(TRAVIO_SCHEMAS_DIR, pasta_.Caminho() / "Schemas");
    fs::copy(std::string(TRAVIO_SOURCE_DIR) + "/report", pasta_.Caminho() / "Report");
}

std::string Instalacao::ConfiguracaoBasica(const std::string& pasta) {
    return "[Certificado]\r\nSenha=" + std::string(kSenhaCertificados) +
           "\r\n[Geral]\r\nPathSalvar=" + pasta + "salvar/\r\nPathSalvarPDF=" + pasta +
           "pdf/\r\nPathSalvarXML=" + pasta + "xml/\r\nArquivoLOG=" + pasta +
           "travio.log\r\nArquivoSaidaPadrao=" + pasta + "resultado.txt\r\n" +
           "[WebService]\r\nUF=RS\r\nAmbiente=2\r\n"
           "[Emitente]\r\nCNPJ=12.345.678/0001-95\r\nCodCidade=4314902\r\n";
}

void Instalacao::GravarConfiguracao(const std::string& secoes) {
    GravarTudo(ArquivoConfiguracao(), secoes);
    // Whatever the umask: the program refuses a configuration that others may change.
    fs::permissions(ArquivoConfiguracao(), fs::perms::owner_read | fs::perms::owner_write);
}

void Instalacao::InstalarCertificado(const std::string& arquivo) const {
    fs::copy_file(PastaCertificadosTeste() + "/" + arquivo,
                  pasta_.Caminho() / "Certificados" / arquivo,
                  fs::copy_options::overwrite_existing);
}

ResultadoProcesso Instalacao::Executar(const std::vector<std::string>& argumentos,
                                       const std::vector<std::string>& ambiente,
                                       std::chrono::seconds limite) const {
    std::vector<std::string> linha{Caminho("travio")};
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return teste::Executar(linha, pasta_.Caminho().string(), ambiente, limite);
}

}  // namespace travio::teste
