/*
 * Drives the program through a status query, an emission that mails the manifest, a consultation,
 * a DAMDFE, a cancellation and two refused logins. These run against a simulator, a STARTTLS SMTP
 * server and a loopback HTTP proxy that demands Basic authentication. The test then scans the
 * collected console output and the installation's files for every password and CSRT. Configurar
 * rewrites travio.ini from the ports of the servers already running, so it can be called again
 * mid-test to swap in wrong passwords. The CSRT hashes are checked against openssl, not against
 * the program's own code.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Gzip.h"
#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"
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
// The technical responsible's secrets: the configuration's and one a TXT brings.
const std::string kCSRTConfiguracao = "CSRTCONFIG8063VRTNDMO886SFNK5LDUD";
const std::string kCSRTArquivo = "CSRTARQUIVO24XJ22YIPOG8063VRTNDMO";

// An HTTP proxy on loopback that tunnels with Basic authentication (proxy-http.py).
class ProxyHttp {
  public:
    // pasta_ is declared before servidor_, so it is built first and its files can be named in
    // servidor_'s initializer; swapping the two member declarations would name files of a folder
    // not yet made.
    ProxyHttp()
        : servidor_("HTTP proxy", std::string(TRAVIO_SOURCE_DIR) + "/tests/support/proxy-http.py",
                    {"--user", "travio", "--password", kSenhaProxy, "--log",
                     pasta_.Arquivo("pedidos.log")},
                    pasta_.Arquivo("pronto"), pasta_.Arquivo("proxy.log")) {}
    int Porta() const { return servidor_.Porta(); }
    std::string Pedidos() const {
        // Until the proxy has logged a request the file may not exist, so an empty string is
        // returned instead of reading it, and find on it yields npos.
        return fs::exists(pasta_.Arquivo("pedidos.log")) ? LerTudo(pasta_.Arquivo("pedidos.log"))
                                                         : std::string();
    }

  private:
    teste::PastaTemporaria pasta_;
    teste::ServidorPython servidor_;
};

// Every password the configuration holds, as it is and in the encodings an exchange uses.
std::vector<std::string> FormasDasSenhas() {
    std::vector<std::string> formas{teste::kSenhaCertificados, kSenhaSmtp, kSenhaProxy,
                                    kCSRTConfiguracao, kCSRTArquivo};
    // Base64 of user:password is the credential a Basic Proxy-Authorization header carries.
    formas.push_back(CodificarBase64("travio:" + kSenhaProxy));
    // The SMTP AUTH PLAIN form: an empty authorization identity, the user and the password, each
    // after a NUL byte; the explicit length 6 is needed because a C string would end at the first
    // NUL.
    formas.push_back(CodificarBase64(std::string("\0mdfe\0", 6) + kSenhaSmtp));
    formas.push_back(CodificarBase64(kSenhaSmtp));
    return formas;
}

// Base64 of SHA-1 as openssl computes it, independently of the program.
std::string HashPeloOpenssl(const std::string& dados) {
    // The data goes in as $1 rather than into the script text, so nothing in it needs quoting, and
    // printf '%s' adds no newline, so the digest covers exactly the given bytes.
    const teste::ResultadoProcesso r = teste::Executar(
        {"sh", "-c", "printf '%s' \"$1\" | openssl dgst -sha1 -binary | base64", "sh", dados});
    EXPECT_EQ(r.status, 0) << r.saida;
    // base64 ends its output with a newline, which would not match inside the hashCSRT element.
    return Aparar(r.saida);
}

class SegredosTest : public ::testing::Test {
  protected:
    // Replaces the whole configuration on each call; the proxy and SMTP ports come from servers
    // that are members of the fixture, already started before the test body runs.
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
            teste::PastaCertificadosTeste() +
            "/ca.pem\r\n[RespTec]\r\nCNPJ=11222333000181\r\nContato=Ana Souza\r\n"
            "Email=suporte@software.com.br\r\nFone=5133334444\r\nIdCSRT=1\r\nCSRT=" +
            kCSRTConfiguracao + "\r\n");
        inst.InstalarCertificado("emitente.pfx");
    }
    // Returns the outcome file, while each run's console output piles up in console for the final
    // scan.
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
    // Code 107 in the outcome and an ok entry in the proxy's log show the status query went
    // through the proxy with the right credentials.
    EXPECT_NE(linha.find(" 107-"), std::string::npos) << linha << console;
    EXPECT_NE(proxy.Pedidos().find(" ok"), std::string::npos) << proxy.Pedidos();

    linha = Executar({"/EMITIRMDF", kExemplo, "-EMAIL", "a@x.com.br"});
    ASSERT_NE(linha.find(" 100-"), std::string::npos) << linha << console;
    // Fixed columns of the outcome line: the 44-character key fills columns 38 to 81, and the 18
    // characters from 203 hold the protocol the cancellation needs.
    const std::string chave = linha.substr(38, 44);
    const std::string protocolo = Aparar(linha.substr(203, 18));
    EXPECT_FALSE(smtp.Mensagens().empty());
    Executar({"/CONSULTARMDFE", chave});
    Executar({"/GERARDAMDFE", inst.Caminho("xml/" + chave + "-mdfe.xml")});
    Executar({"/CANCELAR", chave, protocolo, "Carga desistida pelo cliente", "b@x.com.br"});
    // The cancellation's return was dropped, so its outcome is read again from the file.
    EXPECT_NE(LerTudo(inst.Caminho("resultado.txt")).find(" 135-"), std::string::npos);
    // The configuration's CSRT made the hash of the authorised manifest, and only the hash.
    EXPECT_NE(LerTudo(inst.Caminho("xml/" + chave + "-mdfe.xml"))
                  .find("<idCSRT>001</idCSRT><hashCSRT>" +
                        HashPeloOpenssl(kCSRTConfiguracao + chave) + "</hashCSRT>"),
              std::string::npos);

    // A TXT's own CSRT, outside the installation folder, goes the same way; a second
    // INFRESPTEC line fails without showing it.
    const teste::PastaTemporaria fora;
    const std::string respTec =
        "INFRESPTEC|11222333000181|Ana|a@b.com.br|5133334444|2|" + kCSRTArquivo + "\r\n";
    // The copy gets another number than the first emission, plus an INFRESPTEC line with CSRT id
    // 2, which is why the hash below expects idCSRT 002.
    const std::string outro = Substituir(LerTudo(kExemplo), "|1523|", "|1524|") + "\r\n" + respTec;
    teste::GravarTudo(fora.Arquivo("outro.txt"), outro);
    linha = Executar({"/EMITIRMDF", fora.Arquivo("outro.txt")});
    ASSERT_NE(linha.find(" 100-"), std::string::npos) << linha << console;
    const std::string outraChave = linha.substr(38, 44);
    EXPECT_NE(LerTudo(inst.Caminho("xml/" + outraChave + "-mdfe.xml"))
                  .find("<idCSRT>002</idCSRT><hashCSRT>" +
                        HashPeloOpenssl(kCSRTArquivo + outraChave) + "</hashCSRT>"),
              std::string::npos);
    // outro already ends with respTec, so appending it again gives two INFRESPTEC lines; the
    // number moves on to 1525.
    teste::GravarTudo(fora.Arquivo("dois.txt"), Substituir(outro, "|1524|", "|1525|") + respTec);
    linha = Executar({"/EMITIRMDF", fora.Arquivo("dois.txt")});
    EXPECT_NE(linha.find("O grupo infRespTec so pode ser informado uma vez"), std::string::npos)
        << linha;

    // Refused logins: the proxy's and the SMTP server's, each reported without the password.
    Configurar(kSenhaProxy + "-errada", kSenhaSmtp);
    linha = Executar({"/STATUS"});
    EXPECT_NE(proxy.Pedidos().find(" 407"), std::string::npos) << proxy.Pedidos();
    // With the proxy right and the SMTP password wrong, the DAMDFE run must leave a resultado.err,
    // which the scan below also reads.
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
        // travio.ini holds the passwords by design and the Certificados folder the installed
        // certificate; every other regular file is scanned.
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
