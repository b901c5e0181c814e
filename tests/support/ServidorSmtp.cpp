#include "support/ServidorSmtp.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/Instalacao.h"

extern char** environ;

namespace travio::teste {
namespace {

const std::string kPython = "/usr/bin/python3";

MensagemRecebida LerResumo(const std::string& resumo, const std::string& bruta) {
    MensagemRecebida mensagem;
    mensagem.bruta = bruta;
    std::istringstream linhas(resumo);
    std::string linha;
    while (std::getline(linhas, linha)) {
        const std::size_t igual = linha.find('=');
        const std::string chave = linha.substr(0, igual);
        const std::string valor = linha.substr(igual + 1);
        if (chave == "rcpt") {
            mensagem.destinatarios.push_back(valor);
        } else if (chave == "from") {
            mensagem.remetente = valor;
        } else if (chave == "subject") {
            mensagem.assunto = valor;
        } else if (chave == "date") {
            mensagem.data = valor;
        } else if (chave == "message-id") {
            mensagem.identificador = valor;
        } else if (chave == "body") {
            mensagem.linhas.push_back(valor);
        } else if (chave == "anexo") {
            const std::size_t a = valor.find('|');
            const std::size_t b = valor.find('|', a + 1);
            mensagem.anexos.push_back(
                {valor.substr(0, a), valor.substr(a + 1, b - a - 1), LerTudo(valor.substr(b + 1))});
        }
    }
    return mensagem;
}

}  // namespace

ServidorSmtp::ServidorSmtp(const std::string& modo, const std::vector<std::string>& extras) {
    const std::string certificados = PastaCertificadosTeste();
    const std::string pronto = pasta_.Arquivo("pronto");
    std::filesystem::create_directory(pasta_.Arquivo("recebidas"));
    std::vector<std::string> argumentos{
        kPython,        std::string(TRAVIO_SOURCE_DIR) + "/tests/support/servidor-smtp.py",
        "--mode",       modo,
        "--out",        pasta_.Arquivo("recebidas"),
        "--cert",       certificados + "/servidor.crt",
        "--key",        certificados + "/servidor.key",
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
    const std::string registro = pasta_.Arquivo("servidor.log");
    posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, registro.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int erro = posix_spawn(&pid_, kPython.c_str(), &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) {
        pid_ = -1;
        throw std::runtime_error("could not start the SMTP server");
    }
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(pronto)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the SMTP server ended at start: " + Registro());
        }
        if (std::chrono::steady_clock::now() > limite) {
            Parar();
            throw std::runtime_error("the SMTP server did not start: " + Registro());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    porta_ = std::stoi(LerTudo(pronto));
}

ServidorSmtp::~ServidorSmtp() {
    Parar();
}

void ServidorSmtp::Parar() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::vector<MensagemRecebida> ServidorSmtp::Mensagens() const {
    std::vector<std::string> resumos;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta_.Arquivo("recebidas"))) {
        if (entrada.path().extension() == ".txt") {
            resumos.push_back(entrada.path().string());
        }
    }
    std::sort(resumos.begin(), resumos.end());
    std::vector<MensagemRecebida> mensagens;
    for (const std::string& resumo : resumos) {
        const std::string base = resumo.substr(0, resumo.size() - 4);
        mensagens.push_back(LerResumo(LerTudo(resumo), LerTudo(base + ".eml")));
    }
    return mensagens;
}

std::string ServidorSmtp::Registro() const {
    return LerTudo(pasta_.Arquivo("servidor.log"));
}

}  // namespace travio::teste
