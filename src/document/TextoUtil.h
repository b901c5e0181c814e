#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Texto.h"

namespace travio {

// The characters 0 to 9 of the text, in order.
std::string FiltrarDigitos(std::string_view texto);

// True when every character is 0 to 9; true for empty text.
bool TextoNumerico(std::string_view texto);

// Decimal integer: blanks before it are skipped, then an optional sign and digits only;
// anything else (trailing blanks included) or a value outside 32 bits gives no value.
std::optional<std::int32_t> TextoParaInteiro(std::string_view texto);

// The decimal digits of the number, zero-filled on the left and cut to their last "largura"
// characters: ZerosAEsquerda(1234, 3) is "234". A negative number keeps its sign in front of
// its filled digits.
std::string ZerosAEsquerda(std::int64_t numero, int largura);

// The trimmed street number; with the flag on, one or two digits are filled to three.
std::string CompletarNro(bool completar, std::string_view numero);

// Text made safe for XML content: accented letters folded to plain ones, anything outside
// printable ASCII turned into a blank, the five special characters escaped, blank runs squeezed
// when asked, and the result trimmed.
std::string LimparTextoXML(bool retirarEspacos, std::string_view texto);

// The five XML entities turned back into characters in one pass (so "&amp;lt;" gives "&lt;"),
// then trimmed.
std::string RestaurarTextoXML(std::string_view texto);

// The text between the first start mark and the next end mark after it; empty when either is
// missing (an empty mark counts as missing).
std::string TextoEntre(std::string_view texto, std::string_view inicio, std::string_view fim);

// True when the tag begins with one of the names of the list, each name framed by "|"
// ("|?xml version|obsCont|").
bool TagEmLista(std::string_view tag, std::string_view lista);

template <typename T>
T EscolherValor(bool condicao, T a, T b) {
    return condicao ? a : b;
}

}  // namespace travio
