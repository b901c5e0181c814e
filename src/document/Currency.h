#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace travio {

// Money with four decimal places, held exactly as the value times 10,000 (1.5 is 15000).
// Every rounding here is half away from zero, as people round money.
class Currency {
  public:
    constexpr Currency() = default;

    static constexpr Currency DeValorInterno(std::int64_t valorVezes10000) {
        Currency c;
        c.valor_ = valorVezes10000;
        return c;
    }
    // Raises ErroConversao when the value does not fit.
    static Currency DeInteiro(std::int64_t valor);
    // Rounded to four decimals as the number reads in decimal (1.00005 gives 1.0001).
    // Raises ErroConversao for NaN, infinities and values that do not fit.
    static Currency DeDouble(double valor);

    // Blanks around the number, a sign, digits and at most one decimal separator; no thousands
    // separators, no exponent. Decimals beyond the fourth are rounded. Empty when the text is not
    // such a number or does not fit.
    static std::optional<Currency> TentarDeTexto(std::string_view texto,
                                                 char separadorDecimal = '.');
    // As TentarDeTexto, raising ErroConversao when the text does not convert.
    static Currency DeTexto(std::string_view texto, char separadorDecimal = '.');

    constexpr std::int64_t ValorInterno() const { return valor_; }
    double ParaDouble() const { return static_cast<double>(valor_) / 10000.0; }

    // Rounded to the given number of decimals and written with "." whatever the locale; more than
    // four decimals are filled with zeros.
    std::string ParaTexto(int casasDecimais) const;

    friend constexpr auto operator<=>(const Currency&, const Currency&) = default;

    // Raise ErroConversao on overflow.
    Currency operator+(Currency outro) const;
    Currency operator-(Currency outro) const;
    Currency operator-() const;
    Currency& operator+=(Currency outro) { return *this = *this + outro; }
    Currency& operator-=(Currency outro) { return *this = *this - outro; }

  private:
    std::int64_t valor_ = 0;
};

}  // namespace travio
