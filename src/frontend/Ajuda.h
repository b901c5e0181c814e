#pragma once

#include <string>

namespace travio {

// True for the words that ask for the usage text: --help, -h, /? and /AJUDA, in any case.
bool PedeAjuda(const std::string& palavra);

// Prints the commands, their arguments and the options on standard output.
void ImprimirAjuda();

}  // namespace travio
