#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace travio {
class CertificadoDigital;
}

namespace travio::teste {

// The test certificates (made once per build folder): ca.pem, emitente.pfx, vencido.pfx,
// filial.pfx, outra.pfx, outrasenha.pfx, alfanumerico.pfx (CNPJ 12ABC34501DE35), icp.pfx and
// pessoa.pfx (holder numbers in the ICP-Brasil fields only), servidor.crt/.key,
// servidor-cn.crt/.key (127.0.0.1 in the CN only, no subjectAltName), each .crt/.key pair too.
std::string PastaCertificadosTeste();
inline const char* kSenhaCertificados = "senha-de-teste";
// The issuer's certificate of that folder (emitente.pfx), read once.
std::shared_ptr<const CertificadoDigital> CertificadoEmitenteDeTeste();
// Writes at `destino` the issuer's certificate (emitente) in a PKCS#12 file that opens with the
// test password but whose key does not: no MAC, the certificate in the clear, the key encrypted
// with another password.
void GravarPkcs12ComChaveDeOutraSenha(const std::string& destino);

// A program installed in a folder of its own, as a carrier would have it: the executable, its
// configuration file beside it, the certificate store, the schemas and the DAMDFE layout.
class Instalacao {
  public:
    Instalacao();

    std::string Pasta() const { return pasta_.Caminho().string() + "/"; }
    std::string Caminho(const std::string& nome) const { return pasta_.Arquivo(nome); }
    std::string ArquivoConfiguracao() const { return Caminho("travio.ini"); }

    // A configuration whose folders lie inside the installation; `extra` lines are appended
    // (later keys of the same section override nothing: write whole sections there).
    void GravarConfiguracao(const std::string& secoes);
    static std::string ConfiguracaoBasica(const std::string& pasta);

    // Copies a certificate of the test set into the store.
    void InstalarCertificado(const std::string& arquivo) const;

    ResultadoProcesso Executar(const std::vector<std::string>& argumentos,
                               const std::vector<std::string>& ambiente = {},
                               std::chrono::seconds limite = std::chrono::seconds(0)) const;

  private:
    PastaTemporaria pasta_;
};

}  // namespace travio::teste
