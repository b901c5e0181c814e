#pragma once

#include <string_view>

namespace travio {

// Both check digits right. False when the length is not 14 (11 for CPF); raises ErroConversao
// when a character is not a digit. Repeated digits such as fourteen zeros pass.
bool CNPJValido(std::string_view cnpj);
bool CPFValido(std::string_view cpf);

// A seven-digit municipality code with a valid state and check digit, one of the few official
// codes that break the check-digit rule, or 9999999 (abroad).
bool MunicipioValido(int codigo);

// Four digits whose last two are a month 01 to 12 (the "AAMM" of a key).
bool AnoMesValido(std::string_view anoMes);

// "NFe" or "CTe" followed by 44 digits with a valid state, year-month and check digit.
bool ChaveValida(std::string_view chave);

}  // namespace travio
