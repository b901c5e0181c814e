#pragma once

#include <string>
#include <string_view>

namespace travio {

// Both check digits right. A CNPJ is twelve digits or upper-case letters and two digits (the
// alphanumeric form; a CNPJ of digits only is the same rule), each character counted by
// ValorNoModulo11. False when the length is not 14 (11 for CPF); raises ErroConversao when a
// character is outside its set. Repeated digits such as fourteen zeros pass.
bool CNPJValido(std::string_view cnpj);
bool CPFValido(std::string_view cpf);

// Twelve digits or upper-case letters followed by two digits.
bool TemFormatoDeCNPJ(std::string_view cnpj);

// The CNPJ or CPF of a text as typed (with or without its mask): digits and letters, nothing
// else. For a text without letters this is its digits, as always.
std::string CaracteresDoCNPJCPF(std::string_view texto);

// A seven-digit municipality code with a valid state and check digit, one of the few official
// codes that break the check-digit rule, or 9999999 (abroad).
bool MunicipioValido(int codigo);

// Four digits whose last two are a month 01 to 12 (the "AAMM" of a key).
bool AnoMesValido(std::string_view anoMes);

// "NFe" or "CTe" followed by a key (TemFormatoDeChave) with a valid state, year-month and check
// digit.
bool ChaveValida(std::string_view chave);

}  // namespace travio
