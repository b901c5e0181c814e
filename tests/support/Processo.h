#pragma once

#include <string>
#include <vector>

namespace travio::teste {

struct ResultadoProcesso {
    int status = -1;
    std::string saida;  // standard output and standard error together
};

// Runs a program without a shell, in the given folder, and collects what it prints.
ResultadoProcesso Executar(const std::vector<std::string>& argumentos,
                           const std::string& pasta = "",
                           const std::vector<std::string>& ambiente = {});

// Runs the travio executable under test with these arguments.
ResultadoProcesso ExecutarTravio(const std::vector<std::string>& argumentos,
                                 const std::string& pasta = "");

}  // namespace travio::teste
