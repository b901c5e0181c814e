#include "support/Simulador.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/Instalacao.h"
#include "support/Processo.h"

extern char** environ;

namespace travio::teste {
namespace {

const std::string kPython = "/usr/bin/python3";

std::string PastaSimulador() {
    return std::string(TRAVIO_SOURCE_DIR) + "/tools/simulator";
}

}  // namespace

Simulador::Simulador(const std::vector<std::string>& extras) {
    const std::string certificados = PastaCertificadosTeste();
    const std::string pronto = pasta_.Arquivo("pronto");
    std::vector<std::string> argumentos{kPython,        PastaSimulador() + "/simulator.py",
                                        "--port",       "0",
                                        "--ca",         certificados + "/ca.pem",
                                        "--cert",       certificados + "/servidor.crt",
                                        "--key",        certificados + "/servidor.key",
                                        "--db",         pasta_.Arquivo("estado.sqlite"),
                                        "--schemas",    TRAVIO_SCHEMAS_DIR,
                                        "--ready-file", pronto};
    argumentos.insert(argumentos.end(), extras.begin(), extras.end());
    std::vector<char*> argv;
    for (auto& argumento : argumentos) {
        argv.push_back(argumento.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string registro = pasta_.Arquivo("simulador.log");
    posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, registro.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int erro = posix_spawn(&pid_, kPython.c_str(), &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) {
        pid_ = -1;
        throw std::runtime_error("could not start the simulator");
    }

    // It writes the ready file aside and renames it, so the file is whole once it exists.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(pronto)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the simulator ended at start: " + Registro());
        }
        if (std::chrono::steady_clock::now() > limite) {
            Parar();  // no destructor runs for an object that was never built
            throw std::runtime_error("the simulator did not start: " + Registro());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    porta_ = std::stoi(LerTudo(pronto));
}

Simulador::~Simulador() {
    Parar();
}

void Simulador::Parar() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::string Simulador::Endereco(const std::string& caminho) const {
    return "https://127.0.0.1:" + std::to_string(porta_) + caminho;
}

std::string Simulador::Simctl(const std::vector<std::string>& argumentos) const {
    std::vector<std::string> linha{kPython, PastaSimulador() + "/simctl.py", "--db",
                                   pasta_.Arquivo("estado.sqlite")};
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    ResultadoProcesso resultado = Executar(linha);
    if (resultado.status != 0) {
        throw std::runtime_error("simctl failed: " + resultado.saida);
    }
    return resultado.saida;
}

std::string Simulador::Registro() const {
    return LerTudo(pasta_.Arquivo("simulador.log"));
}

}  // namespace travio::teste
