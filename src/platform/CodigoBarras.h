#pragma once

#include <string>
#include <vector>

#include "platform/Erro.h"

namespace travio {

// A two-dimensional symbol as a grid of modules, row by row from the top; true is dark.
struct SimboloMatricial {
    int largura = 0;
    int altura = 0;
    std::vector<bool> modulos;

    bool Escuro(int coluna, int linha) const {
        return modulos[static_cast<std::size_t>(linha * largura + coluna)];
    }
};

// Raised when the encoder refuses the data; the message carries its reason.
class ErroCodigoBarras : public Erro {
  public:
    using Erro::Erro;
};

// Code 128 of the text, sets chosen by the encoder (a run of digits goes in set C): the widths in
// modules of bar, space, bar, ... from the start character to the stop, without quiet zones.
std::vector<int> BarrasCode128(const std::string& dados);

// QR code (ISO/IEC 18004) of the text, modes chosen by the encoder, error correction level L,
// with a light quiet zone of four modules on every side included in the grid.
SimboloMatricial CodigoQR(const std::string& dados);

}  // namespace travio
