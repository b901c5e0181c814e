#pragma once

#include <string>

namespace travio {

// Hands the file to the desktop's default program for its type (xdg-open) and returns at once,
// without waiting for it. False when the opener could not be started.
bool AbrirComProgramaPadrao(const std::string& caminho);

}  // namespace travio
