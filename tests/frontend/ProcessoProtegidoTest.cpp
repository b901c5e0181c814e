#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/ServidorSmtp.h"
#include "support/Simulador.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

// The leak checker of a sanitized build cannot work under strace, which the tests below use.
const std::string kSemLeakSanitizer = "ASAN_OPTIONS=detect_leaks=0";

const std::string kExemplo = teste::CaminhoExemploDeHoje();

// A loopback port that takes connections and never answers: a client stays in its handshake.
class PortaMuda {
  public:
    PortaMuda() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&endereco), tamanho) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
            throw std::runtime_error("no loopback socket");
        }
        porta_ = ntohs(endereco.sin_port);
    }
    ~PortaMuda() {
        if (cliente_ >= 0) {
            ::close(cliente_);
        }
        ::close(fd_);
    }
    PortaMuda(const PortaMuda&) = delete;
    PortaMuda& operator=(const PortaMuda&) = delete;
    int Porta() const { return porta_; }

    // Whether a client connected and sent its first bytes within the time.
    bool ClienteFalou(int milissegundos) {
        pollfd escuta{fd_, POLLIN, 0};
        if (::poll(&escuta, 1, milissegundos) != 1) {
            return false;
        }
        cliente_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        pollfd conversa{cliente_, POLLIN, 0};
        return cliente_ >= 0 && ::poll(&conversa, 1, milissegundos) == 1;
    }

  private:
    int fd_;
    int cliente_ = -1;
    int porta_ = 0;
};

// Starts the program in `pasta` with core files allowed up to the hard limit (`ulimit -c
// unlimited` for root), as a user who wants them would.
pid_t IniciarComNucleo(const std::vector<std::string>& argumentos, const std::string& pasta) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        rlimit limite{};
        ::getrlimit(RLIMIT_CORE, &limite);
        limite.rlim_cur = limite.rlim_max;
        ::setrlimit(RLIMIT_CORE, &limite);
        // AddressSanitizer turns core files off by itself; the program must not count on it.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0:disable_coredump=0", 1);
        if (::chdir(pasta.c_str()) != 0) {
            ::_exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& argumento : argumentos) {
            argv.push_back(const_cast<char*>(argumento.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int Esperar(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::vector<std::string> Nucleos(const std::string& pasta) {
    std::vector<std::string> nucleos;
    for (const auto& entrada : fs::directory_iterator(pasta)) {
        if (entrada.path().filename().string().starts_with("core")) {
            nucleos.push_back(entrada.path().string());
        }
    }
    return nucleos;
}

// The process holds the certificate password and the private key: a crash while it waits for
// the authority writes no core file, where an ordinary process in the same place writes one.
TEST(ProcessoProtegido, CrashWritesNoCoreFile) {
    Instalacao inst;
    const std::string pasta = inst.Pasta();
    {
        const pid_t dormindo = IniciarComNucleo({"/bin/sleep", "30"}, pasta);
        ::usleep(100000);
        ::kill(dormindo, SIGABRT);
        const int status = Esperar(dormindo);
        if (!WIFSIGNALED(status) || !WCOREDUMP(status)) {
            GTEST_SKIP() << "this system writes no core files (see /proc/sys/kernel/core_pattern)";
        }
        for (const std::string& nucleo : Nucleos(pasta)) {
            fs::remove(nucleo);
        }
    }
    PortaMuda autoridade;
    inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(pasta) +
                            "[WebService]\r\nUF=RS\r\nAmbiente=2\r\nEnderecoHomologacao="
                            "https://127.0.0.1:" +
                            std::to_string(autoridade.Porta()) + "\r\nTimeOut=30\r\n");
    inst.InstalarCertificado("emitente.pfx");
    const pid_t travio = IniciarComNucleo({inst.Caminho("travio"), "/STATUS"}, pasta);
    // Its TLS hello means the configuration is read and the key is loaded.
    ASSERT_TRUE(autoridade.ClienteFalou(60000));
    ::kill(travio, SIGABRT);
    const int status = Esperar(travio);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_EQ(Nucleos(pasta), std::vector<std::string>{});
}

// An installation whose authority refuses every connection: /STATUS ends at once with its
// outcome in the result file and the log.
void ConfigurarSemAutoridade(Instalacao& inst) {
    int porta = 0;
    {
        const PortaMuda fechada;
        porta = fechada.Porta();
    }
    inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) +
                            "[WebService]\r\nUF=RS\r\nAmbiente=2\r\nEnderecoHomologacao="
                            "https://127.0.0.1:" +
                            std::to_string(porta) + "\r\nTimeOut=10\r\n");
    inst.InstalarCertificado("emitente.pfx");
}

std::set<std::string> Temporarios(const std::string& pasta) {
    std::set<std::string> nomes;
    for (const auto& entrada : fs::directory_iterator(pasta)) {
        const std::string nome = entrada.path().filename().string();
        if (nome.find(".travio-tmp.") != std::string::npos) {
            nomes.insert(nome);
        }
    }
    return nomes;
}

// A run killed between naming its temporary file and renaming it over the result file leaves
// that temporary behind; the next run that replaces a file in the folder removes it.
TEST(ProcessoProtegido, TemporaryLeftByAKillAtTheRenameGoesWithTheNextWrite) {
    Instalacao inst;
    ConfigurarSemAutoridade(inst);
    teste::GravarTudo(inst.Caminho("resultado.txt"), "anterior\r\n");
    const auto morto = teste::Executar(
        {"strace", "-f", "-o", "/dev/null", "-e",
         "inject=rename,renameat,renameat2:signal=KILL:when=1", inst.Caminho("travio"), "/STATUS"},
        inst.Pasta(), {kSemLeakSanitizer});
    const std::set<std::string> deixados = Temporarios(inst.Pasta());
    ASSERT_EQ(deixados.size(), 1u) << morto.saida;
    EXPECT_EQ(deixados.begin()->rfind(".resultado.txt.travio-tmp.", 0), 0u) << *deixados.begin();
    EXPECT_EQ(LerTudo(inst.Caminho("resultado.txt")), "anterior\r\n");

    inst.Executar({"/STATUS"});
    EXPECT_EQ(Temporarios(inst.Pasta()), std::set<std::string>{});
    EXPECT_NE(LerTudo(inst.Caminho("resultado.txt")).find("STATUS"), std::string::npos);
}

// Each line appended to the log reaches the disk before the file is closed, like every other
// record: strace shows an fsync of the log's descriptor after its write.
TEST(ProcessoProtegido, EachLogLineIsFlushedToTheDisk) {
    Instalacao inst;
    ConfigurarSemAutoridade(inst);
    const std::string rastro = inst.Caminho("rastro.txt");
    for (int execucao = 0; execucao < 2; ++execucao) {  // a new log, then one that grows
        fs::remove(rastro);
        const auto r = teste::Executar(
            {"strace", "-f", "-o", rastro, "-e", "trace=openat,write,fsync,fdatasync,close",
             inst.Caminho("travio"), "/STATUS"},
            inst.Pasta(), {kSemLeakSanitizer});
        ASSERT_EQ(r.status, 0) << r.saida;
        const std::regex abertura("openat\\(.*\"" + inst.Caminho("travio.log") +
                                  "\".*\\) = ([0-9]+)");
        std::istringstream linhas(LerTudo(rastro));
        std::string linha;
        std::string fd;
        bool escreveu = false;
        bool sincronizou = false;
        bool fechouSincronizado = false;
        while (std::getline(linhas, linha)) {
            std::smatch achado;
            if (fd.empty() && std::regex_search(linha, achado, abertura)) {
                fd = achado[1];
            } else if (!fd.empty() && linha.find("write(" + fd + ",") != std::string::npos) {
                escreveu = true;
            } else if (!fd.empty() && escreveu &&
                       (linha.find("fsync(" + fd + ")") != std::string::npos ||
                        linha.find("fdatasync(" + fd + ")") != std::string::npos)) {
                sincronizou = true;
            } else if (!fd.empty() && linha.find("close(" + fd + ")") != std::string::npos) {
                fechouSincronizado = sincronizou;
                break;
            }
        }
        ASSERT_FALSE(fd.empty()) << LerTudo(rastro);
        EXPECT_TRUE(escreveu) << execucao;
        EXPECT_TRUE(fechouSincronizado) << execucao << "\n" << LerTudo(rastro);
    }
}

unsigned Modo(const std::string& caminho) {
    struct stat st {};
    EXPECT_EQ(::stat(caminho.c_str(), &st), 0) << caminho;
    return st.st_mode & 07777;
}

// The umask of the process for the lifetime of the object.
class Mascara {
  public:
    explicit Mascara(mode_t mascara) : anterior_(::umask(mascara)) {}
    ~Mascara() { ::umask(anterior_); }
    Mascara(const Mascara&) = delete;
    Mascara& operator=(const Mascara&) = delete;

  private:
    mode_t anterior_;
};

// The documents, the result and ".err" files and the log are created as any program creates
// files: 0666 narrowed by the user's umask; a file that exists keeps its mode.
TEST(ProcessoProtegido, NewFilesFollowTheUmaskAndOldOnesKeepTheirMode) {
    teste::Simulador sim;
    teste::ServidorSmtp smtp("plain", {"--fail", "rcpt:550 5.1.1 Caixa postal inexistente"});
    Instalacao inst;
    inst.GravarConfiguracao(
        Instalacao::ConfiguracaoBasica(inst.Pasta()) +
        "[WebService]\r\nUF=RS\r\nAmbiente=2\r\nEnderecoHomologacao=" + sim.Endereco() +
        "\r\nCACertificados=" + teste::PastaCertificadosTeste() +
        "/ca.pem\r\nTimeOut=10\r\n[Email]\r\nHost=127.0.0.1\r\nPort=" +
        std::to_string(smtp.Porta()) +
        "\r\nSSL=N\r\nTLS=N\r\nEmail=mdfe@transportes.com.br\r\n"
        "Destinatarios=fiscal@cliente.com.br\r\n");
    inst.InstalarCertificado("emitente.pfx");
    {
        const Mascara mascara(027);
        const auto r = inst.Executar({"/EMITIRMDF", kExemplo});
        ASSERT_NE(LerTudo(inst.Caminho("resultado.txt")).find("100-"), std::string::npos)
            << r.saida << sim.Registro();
    }
    const std::string chave = LerTudo(inst.Caminho("resultado.txt")).substr(38, 44);
    for (const std::string& arquivo :
         {std::string("resultado.txt"), std::string("travio.log"), std::string("resultado.err"),
          "xml/" + chave + "-mdfe.xml", "pdf/" + chave + ".pdf"}) {
        EXPECT_EQ(Modo(inst.Caminho(arquivo)), 0640u) << arquivo;
    }
    EXPECT_NE(LerTudo(inst.Caminho("resultado.err")).find("550 5.1.1"), std::string::npos);

    {
        const Mascara mascara(0);
        inst.Executar({"/STATUS"});
        inst.Executar({"/STATUS", "-", "-AS", inst.Caminho("novo.txt")});
    }
    EXPECT_EQ(Modo(inst.Caminho("resultado.txt")), 0640u);
    EXPECT_EQ(Modo(inst.Caminho("travio.log")), 0640u);
    EXPECT_EQ(Modo(inst.Caminho("novo.txt")), 0666u);
}

}  // namespace
}  // namespace travio
