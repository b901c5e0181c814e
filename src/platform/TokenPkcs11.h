#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Segredo.h"

namespace travio {

class CertificadoDigital;

// How to reach a token (smart card or USB key) through its PKCS#11 module. The PIN is a secret:
// it is never put into a message.
struct AcessoToken {
    std::string modulo;  // path of the module's shared library
    std::string token;   // label or serial number; empty: the only token present
    std::string pin;

    // Every copy of the PIN is wiped when it goes.
    ~AcessoToken() { ApagarSegredo(pin); }
};

// The certificates of the token that have their private key on it, in the token's order, each
// holding a key that signs on the device (it never leaves it). The session is logged in once;
// a refused PIN is not tried again, as tokens lock after a few failures. Certificates without a
// key on the token are named in `ignorados`. Throws Erro with the reason.
std::vector<std::shared_ptr<const CertificadoDigital>> CertificadosDoToken(
    const AcessoToken& acesso, std::vector<std::string>& ignorados);

}  // namespace travio
