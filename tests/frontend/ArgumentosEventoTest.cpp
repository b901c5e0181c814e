/*
 * Unit checks for the argument validators of the event commands. Each Exigir function throws Erro
 * on a bad value and returns quietly otherwise, and ProtocoloDoArgumento turns a protocol given as
 * text into an optional number.
 */
#include <gtest/gtest.h>

#include "document/DataHora.h"
#include "frontend/ArgumentosEvento.h"
#include "platform/Erro.h"

namespace travio {
namespace {

// The emission falls late on the 10th and today is the 13th at 18:30, yet both days are accepted
// at midnight, so only the calendar dates are compared. Without an emission there is no lower
// bound, as the 2020 date shows.
TEST(ArgumentosEvento, ClosingDateBetweenTheEmissionAndToday) {
    const TDateTime hoje = EncodeDateTime(2026, 12, 13, 18, 30, 0);
    const TDateTime emissao = EncodeDateTime(2026, 12, 10, 23, 59, 0);
    struct Caso {
        TDateTime data;
        std::optional<TDateTime> emissao;
        bool aceita;
    };
    const Caso casos[] = {
        {EncodeDate(2026, 12, 13), emissao, true},   // today, whatever the hour
        {EncodeDate(2026, 12, 10), emissao, true},   // the day of the emission
        {EncodeDate(2026, 12, 14), emissao, false},  // tomorrow
        {EncodeDate(2026, 12, 9), emissao, false},   // before the emission
        {EncodeDate(2020, 1, 1), std::nullopt, true},
    };
    for (const Caso& caso : casos) {
        if (caso.aceita) {
            EXPECT_NO_THROW(ExigirDataDeEncerramento(caso.data, hoje, caso.emissao))
                << FormatarDataHora("dd/mm/yyyy", caso.data);
        } else {
            EXPECT_THROW(ExigirDataDeEncerramento(caso.data, hoje, caso.emissao), Erro)
                << FormatarDataHora("dd/mm/yyyy", caso.data);
        }
    }
}

TEST(ArgumentosEvento, KeysJustificationsMunicipalitiesAndProtocols) {
    // The second key differs from the first only in its last digit and is refused. The third is
    // one digit short and the fourth ends in a letter.
    EXPECT_NO_THROW(ExigirChaveValida("43240312345678000195580010000015231482135769"));
    EXPECT_THROW(ExigirChaveValida("43240312345678000195580010000015231482135762"), Erro);
    EXPECT_THROW(ExigirChaveValida("4324031234567800019558001000001523148213576"), Erro);
    EXPECT_THROW(ExigirChaveValida("4324031234567800019558001000001523148213576X"), Erro);

    // Spaces around the text are not counted: 255 letters padded with four spaces pass, while 14
    // padded letters do not, so the trimmed length must lie from 15 to 255.
    EXPECT_NO_THROW(ExigirJustificativa(std::string(15, 'a')));
    EXPECT_NO_THROW(ExigirJustificativa("  " + std::string(255, 'a') + "  "));
    EXPECT_THROW(ExigirJustificativa("  " + std::string(14, 'a') + "   "), Erro);
    EXPECT_THROW(ExigirJustificativa(std::string(256, 'a')), Erro);

    EXPECT_NO_THROW(ExigirMunicipioDaUF("4314902", "43"));
    // The municipality code must have seven digits and begin with the given state code.
    EXPECT_THROW(ExigirMunicipioDaUF("3550308", "43"), Erro);
    EXPECT_THROW(ExigirMunicipioDaUF("431490", "43"), Erro);

    // A blank protocol means none was given, while any character that is not a digit is an error.
    EXPECT_EQ(ProtocoloDoArgumento(" "), std::nullopt);
    EXPECT_EQ(ProtocoloDoArgumento("943260000000012"), 943260000000012);
    EXPECT_THROW(ProtocoloDoArgumento("9432600000000x"), Erro);
}

}  // namespace
}  // namespace travio
