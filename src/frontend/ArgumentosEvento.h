#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/DataHora.h"
#include "frontend/Execucao.h"

namespace travio {

// The checks of a command's arguments made before anything is built; each raises Erro with a
// message that names the value, which ends the run on the console.

// The protocol argument: none when it is empty, as the caller then looks it up; raises
// "Protocolo informado incorretamente: " for anything but a number.
std::optional<std::int64_t> ProtocoloDoArgumento(const std::string& texto);

// 44 digits whose last one is the check digit of the others.
void ExigirChaveValida(const std::string& chave);

// 15 to 255 characters once trimmed, as the authority takes a justification.
void ExigirJustificativa(const std::string& justificativa);

// Seven digits whose first two are the code of the given state.
void ExigirMunicipioDaUF(const std::string& codigoMunicipio, const std::string& codigoUF);

// Not after today; not before the manifest's emission date when it is known.
void ExigirDataDeEncerramento(TDateTime data, TDateTime hoje,
                              const std::optional<TDateTime>& emissao);

// A CPF of 11 digits with its check digits.
void ExigirCPF(const std::string& cpf, const std::string& nome);

// Whether an argument from the third onward is the option word (case ignored).
bool TemOpcao(const Argumentos& argumentos, const std::string& opcao);

}  // namespace travio
