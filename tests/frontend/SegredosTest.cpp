#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Gzip.h"
#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/ServidorPython.h"
#include "support/ServidorSmtp.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kExemplo = teste::CaminhoExemploDeHoje();
const std::string kSenhaSmtp = "senha-smtp-7Q9x";
const std::string kSenhaProxy = "senha-proxy-K3w8";

// An HTTP proxy on loopback that tunnels with Basic authentication (proxy-http.py).
class ProxyHttp {
  public:
    ProxyHttp()
        : servidor_("HTTP proxy", std::string(TRAVIO_SOURCE_DIR) + "/tests/support/proxy-http.py",
                    {"--user", "travio", "--password", kSenhaProxy, "--log",
                     pasta_.Arquivo("pedidos.log")},
                    pasta_.Arquivo("pronto"), pasta_.Arquivo("proxy.log")) {}
    int Porta() const { return servidor_.Porta(); }
    std::string Pedidos() const {
        return fs::exists(pasta_.Arquivo("pedidos.log")) ? LerTudo(pasta_.Arquivo("pedidos.log"))
                                                         : std::string();
    }

  private:
    teste::PastaTemporaria pasta_;
    teste::ServidorPython servidor_;
};

// Every password the configuration holds, as it is and in the encodings an exchange uses.
std::vector<std::string> FormasDasSenhas() {
    std::vector<std::string> formas{teste::kSenhaCertificados, kSenhaSmtp, kSenhaProxy};
    formas.push_back(CodificarBase64("travio:" + kSenhaProxy));
    formas.push_back(CodificarBase64(std::string("\0mdfe\0", 6) + kSenhaSmtp));
    formas.push_back(CodificarBase64(kSenhaSmtp));
    return formas;
}

class SegredosTest : public ::testing::Test {
  protected:
    void Configurar(const std::string& senhaProxy, const std::string& senhaSmtp) {
        inst.GravarConfiguracao(
            Instalacao::ConfiguracaoBasica(inst.Pasta()) +
            "[WebService]\r\nUF=RS\r\nAmbiente=2\r\nVisualizar=1\r\nEnderecoHomologacao=" +
            sim.Endereco() + "\r\nCACertificados=" + teste::PastaCertificadosTeste() +
            "/ca.pem\r\nTimeOut=10\r\n[Proxy]\r\nHost=127.0.0.1\r\nPorta=" +
            std::to_string(proxy.Porta()) + "\r\nUser=travio\r\nPass=" + senhaProxy +
            "\r\n[Geral]\r\nSalvar=1\r\n[Email]\r\nSSL=N\r\nHost=127.0.0.1\r\nPort=" +
            std::to_string(smtp.Porta()) + "\r\nUser=mdfe\r\nPass=" + senhaSmtp +
            "\r\nEmail=mdfe@transportes.com.br\r\nDestinatarios=fiscal@cliente.com.br\r\n"
            "CACertificados=" +
            teste::PastaCertificadosTeste() + "/ca.pem\r\n");
        inst.InstalarCertificado("emitente.pfx");
    }
    std::string Executar(const std::vector<std::string>& argumentos) {
        const auto r = inst.Executar(argumentos);
        console += r.saida;
        return LerTudo(inst.Caminho("resultado.txt"));
    }

    teste::Simulador sim;
    teste::ServidorSmtp smtp{"starttls", {"--user", "mdfe", "--password", kSenhaSmtp}};
    ProxyHttp proxy;
    Instalacao inst;
    std::string console;
};

TEST_F(SegredosTest, PasswordsAppearNowhereTheProgramWritesOrPrints) {
    Configurar(kSenhaProxy, kSenhaSmtp);
    std::string linha = Executar({"/STATUS"});
    EXPECT_NE(linha.find(" 107-"), std::string::npos) << linha << console;
    EXPECT_NE(proxy.Pedidos().find(" ok"), std::string::npos) << proxy.Pedidos();

    linha = Executar({"/EMITIRMDF", kExemplo, "-EMAIL", "a@x.com.br"});
    ASSERT_NE(linha.find(" 100-"), std::string::npos) << linha << console;
    const std::string chave = linha.substr(38, 44);
    const std::string protocolo = Aparar(linha.substr(203, 18));
    EXPECT_FALSE(smtp.Mensagens().empty());
    Executar({"/CONSULTARMDFE", chave});
    Executar({"/GERARDAMDFE", inst.Caminho("xml/" + chave + "-mdfe.xml")});
    Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente", "b@x.com.br"});
    EXPECT_NE(LerTudo(inst.Caminho("resultado.txt")).find(" 135-"), std::string::npos);

    // Refused logins: the proxy's and the SMTP server's, each reported without the password.
    Configurar(kSenhaProxy + "-errada", kSenhaSmtp);
    linha = Executar({"/STATUS"});
    EXPECT_NE(proxy.Pedidos().find(" 407"), std::string::npos) << proxy.Pedidos();
    Configurar(kSenhaProxy, kSenhaSmtp + "-errada");
    Executar({"/GERARDAMDFE", inst.Caminho("xml/" + chave + "-mdfe.xml")});
    ASSERT_TRUE(fs::exists(inst.Caminho("resultado.err")));

    const auto formas = FormasDasSenhas();
    for (const auto& forma : formas) {
        EXPECT_EQ(console.find(forma), std::string::npos) << forma;
    }
    size_t arquivos = 0;
    for (const auto& e : fs::recursive_directory_iterator(inst.Pasta())) {
        const std::string nome = e.path().filename().string();
        if (!e.is_regular_file() || nome == "travio.ini" ||
            e.path().parent_path().filename() == "Certificados") {
            continue;
        }
        ++arquivos;
        const std::string conteudo = LerTudo(e.path().string());
        for (const auto& forma : formas) {
            EXPECT_EQ(conteudo.find(forma), std::string::npos) << forma << " in " << e.path();
        }
    }
    // The log, the results, the .err file, saved requests and answers, records and PDFs.
    EXPECT_GT(arquivos, 15u);
}

}  // namespace
}  // namespace travio
