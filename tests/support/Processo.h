#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace travio::teste {

struct ResultadoProcesso {
    int status = -1;
    std::string saida;          // standard output and standard error together
    bool excedeuTempo = false;  // killed at the time limit
    std::chrono::milliseconds duracao{0};
};

// Runs a program without a shell, in the given folder, and collects what it prints. With a time
// limit, a program still running then is killed (SIGKILL) and its status is 128 + 9.
ResultadoProcesso Executar(const std::vector<std::string>& argumentos,
                           const std::string& pasta = "",
                           const std::vector<std::string>& ambiente = {},
                           std::chrono::seconds limite = std::chrono::seconds(0));

// Runs the travio executable under test with these arguments.
ResultadoProcesso ExecutarTravio(const std::vector<std::string>& argumentos,
                                 const std::string& pasta = "");

}  // namespace travio::teste
