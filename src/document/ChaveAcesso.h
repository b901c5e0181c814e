#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document/DataHora.h"

namespace travio {

// The value of a character in the federal modulo-11 rules of the CNPJ and of the access key: its
// ASCII code minus 48, so digits keep their value and A = 17 ... Z = 42. Empty for anything that
// is neither a digit nor an upper-case letter.
// Rule for the alphanumeric CNPJ: Receita Federal, Nota Técnica COCAD/SUARA/RFB nº 49/2024
// ("CNPJ Alfanumérico"), published at https://www.gov.br/receitafederal.
std::optional<int> ValorNoModulo11(char c);

// "MDFe" followed by the 44-character access key: state, year and month of emission, CNPJ (a CPF
// is zero-filled to 14 digits; an alphanumeric CNPJ goes as it is), model, series, number,
// emission form digit, eight-digit numeric code and the check digit. A numeric code of 0 asks for
// a random one, -1 for CodigoDoNumero of the number. A value longer than its place keeps its last
// digits.
// Empty when the key cannot be built: a CNPJ text without digits or with more than 14 significant
// ones, a text with letters that is not twelve digits or upper-case letters followed by two
// digits, a negative value, or a date outside the supported range.
std::optional<std::string> MontarChaveAcesso(int codigoUF, int digitoEmissao, int codigoNumerico,
                                             int modelo, int serie, int numero, TDateTime emissao,
                                             std::string_view cnpjCpf);

struct TDigitoChave {
    int digito;
    bool quarentaETresDigitos;  // the text held exactly 43 characters of a key
};

// The characters of a key in a text such as an Id: whatever comes before the first digit ("MDFe",
// "NFe") is dropped, then digits and upper-case letters are kept. For a text of digits only this
// is its digits.
std::string CaracteresDaChave(std::string_view texto);

// Modulo-11 check digit of the first 43 characters of CaracteresDaChave of the text, each counted
// by ValorNoModulo11. Fewer than 43 characters give 0.
TDigitoChave DigitoVerificadorChave(std::string_view texto);

// Nine-digit numeric code derived from the number, stable for the same number.
int CodigoDoNumero(int numero);

// Characters 35 to 43 of CaracteresDaChave of a key or Id: the emission form digit and the
// numeric code. Raises ErroConversao when there are fewer than 35 or they are not digits.
int CodigoNumericoDaChave(std::string_view chave);

// Whether the text has the form of an access key: six digits, twelve digits or upper-case letters
// (the CNPJ), 26 digits, nothing else. Only such a text may name a file; the check digit is the
// authority's to judge.
bool TemFormatoDeChave(std::string_view texto);

// The last character as a number. Raises ErroConversao when it is not a digit.
int UltimoDigito(std::string_view texto);

}  // namespace travio
