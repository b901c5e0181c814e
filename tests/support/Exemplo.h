#pragma once

#include <string>

namespace travio::teste {

// The example manifest of the README (examples/manifesto-rodoviario.txt): the TXT most tests
// start from and change.
std::string CaminhoExemplo();

// The emission time the example carries: "2024-03-05T08:30:00-03:00".
inline const char* kDhEmiExemplo = "2024-03-05T08:30:00-03:00";

// The example as a caller sends it today, for the runs that issue it: the program refuses a
// manifest emitted more than a day before now. Its emission time is three hours before now on
// the clock of -03:00, so that read in any Brazilian offset it lies in the past and within the
// day. Fixed for the whole test process.
std::string DhEmiDeHoje();  // "yyyy-mm-ddThh:nn:ss", without the offset
std::string TextoExemploDeHoje();
// A file with that text, kept while the test process runs.
std::string CaminhoExemploDeHoje();
// Today's date on the clock of -03:00, the issuer's zone in the tests' installations (the
// machine's own zone may already be in tomorrow): "dd/mm/yyyy", or in another strftime form.
std::string DataDeHoje(const char* formato = "%d/%m/%Y");
// "yymm" of that emission time: the year and month the keys of the issued example carry.
std::string AnoMesDeHoje();

}  // namespace travio::teste
