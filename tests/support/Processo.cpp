#include "support/Processo.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace travio::teste {

ResultadoProcesso Executar(const std::vector<std::string>& argumentos, const std::string& pasta,
                           const std::vector<std::string>& ambiente, std::chrono::seconds limite) {
    using Relogio = std::chrono::steady_clock;
    const Relogio::time_point inicio = Relogio::now();
    int tubo[2];
    if (pipe(tubo) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&acoes, tubo[0]);
    if (!pasta.empty()) {
        posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
    }
    std::vector<char*> argv;
    for (const auto& a : argumentos) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // A variable given here replaces the inherited one of the same name.
    auto substituida = [&](const std::string& variavel) {
        std::string nome = variavel.substr(0, variavel.find('=') + 1);
        for (const auto& nova : ambiente) {
            if (nova.rfind(nome, 0) == 0) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> variaveis;
    for (char** e = environ; *e; ++e) {
        if (!substituida(*e)) {
            variaveis.emplace_back(*e);
        }
    }
    variaveis.insert(variaveis.end(), ambiente.begin(), ambiente.end());
    std::vector<char*> envp;
    for (auto& v : variaveis) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    int erro = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    close(tubo[1]);
    ResultadoProcesso resultado;
    if (erro != 0) {
        close(tubo[0]);
        throw std::runtime_error("could not start " + argumentos.front());
    }
    char buffer[4096];
    for (;;) {
        if (limite.count() > 0) {
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
                inicio + limite - Relogio::now());
            pollfd espera{tubo[0], POLLIN, 0};
            const int pronto =
                resta.count() > 0 ? poll(&espera, 1, static_cast<int>(resta.count())) : 0;
            if (pronto < 0 && errno == EINTR) {
                continue;
            }
            if (pronto == 0) {
                kill(pid, SIGKILL);
                resultado.excedeuTempo = true;
                break;
            }
        }
        const ssize_t n = read(tubo[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        resultado.saida.append(buffer, static_cast<size_t>(n));
    }
    close(tubo[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    resultado.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    resultado.duracao =
        std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio);
    return resultado;
}

ResultadoProcesso ExecutarTravio(const std::vector<std::string>& argumentos,
                                 const std::string& pasta) {
    std::vector<std::string> linha{TRAVIO_BINARY};
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return Executar(linha, pasta);
}

}  // namespace travio::teste
