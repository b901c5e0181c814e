#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document/DataHora.h"

namespace travio {

// "MDFe" followed by the 44-digit access key: state, year and month of emission, CNPJ (a CPF is
// zero-filled to 14 digits), model, series, number, emission form digit, eight-digit numeric code
// and the check digit. A numeric code of 0 asks for a random one, -1 for CodigoDoNumero of the
// number. A value longer than its place keeps its last digits.
// Empty when the key cannot be built: a CNPJ text without digits or with more than 14 significant
// ones, a negative value, or a date outside the supported range.
std::optional<std::string> MontarChaveAcesso(int codigoUF, int digitoEmissao, int codigoNumerico,
                                             int modelo, int serie, int numero, TDateTime emissao,
                                             std::string_view cnpjCpf);

struct TDigitoChave {
    int digito;
    bool quarentaETresDigitos;  // the text held exactly 43 digits
};

// Modulo-11 check digit of the first 43 digits of the text (anything else is ignored).
// Fewer than 43 digits give 0.
TDigitoChave DigitoVerificadorChave(std::string_view texto);

// Nine-digit numeric code derived from the number, stable for the same number.
int CodigoDoNumero(int numero);

// Digits 35 to 43 of the digits of a key or Id: the emission form digit and the numeric code.
// Raises ErroConversao when the text has fewer than 35 digits.
int CodigoNumericoDaChave(std::string_view chave);

// Whether the text has the form of an access key: 44 digits, nothing else. Only such a text may
// name a file; the check digit is the authority's to judge.
bool TemFormatoDeChave(std::string_view texto);

// The last character as a number. Raises ErroConversao when it is not a digit.
int UltimoDigito(std::string_view texto);

}  // namespace travio
