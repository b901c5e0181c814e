#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/Currency.h"
#include "document/DataHora.h"

namespace travio {

// The fields of one TXT line; the tag is at position 0, so the field at position p is the one the
// messages call "campo #" p + 1.
using TCampos = std::vector<std::string>;

// The texts between the separators, empty ones included: k separators give k + 1 fields. There
// is no quoting, and nothing is trimmed.
TCampos SepararCampos(std::string_view linha, char separador);

// The field readers. A field beyond the end of the line is missing: required, it raises
// "Nao encontrado campo #..."; optional, it gives the kind's empty value (empty text, 0 or the
// date origin), and so does an optional field holding only blanks. Any other field that does not
// convert, required or optional, raises "Erro ao converter campo #...".

// Trimmed of blanks and control characters; a required field left empty raises
// "Conteudo obrigatorio vazio do campo #...".
std::string LerCampoTexto(const TCampos& campos, std::string_view nome, std::size_t posicao,
                          bool obrigatorio);

// Decimal, 32 bits: blanks before it are skipped, then an optional sign and digits only.
std::int32_t LerCampoInteiro(const TCampos& campos, std::string_view nome, std::size_t posicao,
                             bool obrigatorio);

// "12.5" and "12,5" are both twelve and a half; thousands separators fail.
Currency LerCampoMoeda(const TCampos& campos, std::string_view nome, std::size_t posicao,
                       bool obrigatorio);
double LerCampoDecimal(const TCampos& campos, std::string_view nome, std::size_t posicao,
                       bool obrigatorio);

// Year, month and day at characters 1-4, 6-7 and 9-10; the characters between them are not
// looked at.
TDateTime LerCampoData(const TCampos& campos, std::string_view nome, std::size_t posicao,
                       bool obrigatorio);

// As the date, with hour, minute and second at characters 12-13, 15-16 and 18-19; whatever
// follows the seconds (such as a zone offset) is ignored.
TDateTime LerCampoDataHora(const TCampos& campos, std::string_view nome, std::size_t posicao,
                           bool obrigatorio);

// The last six characters when they begin with "-" or "+" ("-03:00" of
// "2024-03-05T14:07:09-03:00"); otherwise empty text. Never fails to convert.
std::string LerCampoFusoHorario(const TCampos& campos, std::string_view nome, std::size_t posicao,
                                bool obrigatorio);

}  // namespace travio
