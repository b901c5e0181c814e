#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace travio {

// Days counted from 1899-12-30 00:00, time of day as the fraction (0.5 is noon), proleptic
// Gregorian, no time zone. Before 1899-12-30 the integer part counts back and the fraction is
// still the time of day taken as a positive amount: -1.25 is 1899-12-29 06:00.
// Supported dates: 0001-01-01 to 9999-12-31.
struct TDateTime {
    double valor = 0.0;

    friend constexpr auto operator<=>(const TDateTime&, const TDateTime&) = default;
};

struct TComponentesDataHora {
    int ano = 0;
    int mes = 0;
    int dia = 0;
    int hora = 0;
    int minuto = 0;
    int segundo = 0;
    int milissegundo = 0;

    friend constexpr bool operator==(const TComponentesDataHora&,
                                     const TComponentesDataHora&) = default;
};

// Empty when a component is out of range (month 13, 30 February, hour 24, ...).
std::optional<TDateTime> TryEncodeDateTime(int ano, int mes, int dia, int hora = 0, int minuto = 0,
                                           int segundo = 0, int milissegundo = 0);

// Raises ErroConversao when a component is out of range.
TDateTime EncodeDateTime(int ano, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0,
                         int milissegundo = 0);
TDateTime EncodeDate(int ano, int mes, int dia);

// Rounded to the millisecond. Raises ErroConversao for a value outside the supported dates.
TComponentesDataHora DecodeDateTime(TDateTime dataHora);

// The date with a zero time of day.
TDateTime SomenteData(TDateTime dataHora);

// Local time of the machine.
TDateTime Agora();
TDateTime Hoje();

// The offset of a text such as "-03:00" (sign, hours, colon, minutes), in seconds ahead of
// UTC; none when the text is not such an offset.
std::optional<long> SegundosDoFuso(std::string_view fuso);

// Now, expressed in the offset `fuso` ("-03:00"): the time to write before that offset, whatever
// zone the machine is kept on. The machine's local time when `fuso` is not an offset.
TDateTime AgoraNoFuso(std::string_view fuso);

// Tokens, case-insensitive: yyyy, yy, mm, dd, hh, nn, ss, zzz. "mm" right after an hour token
// (separators between them allowed) means minutes, so "dd/MM/yyyy hh:mm:ss" works as well as
// "dd/mm/yyyy hh:nn:ss". Any other character is copied.
std::string FormatarDataHora(std::string_view formato, TDateTime dataHora);

// "yyyy-mm-ddThh:nn:ss", as dates and times travel in XML (the zone offset goes after it).
std::string DataHoraXML(TDateTime dataHora);
// "yyyy-mm-dd"
std::string DataXML(TDateTime dataHora);
// "hh:nn:ss"
std::string HoraXML(TDateTime dataHora);
// "dd/mm/yyyy hh:nn:ss", as people in Brazil read it.
std::string DataHoraBR(TDateTime dataHora);
// "dd/mm/yyyy"
std::string DataBR(TDateTime dataHora);

}  // namespace travio
