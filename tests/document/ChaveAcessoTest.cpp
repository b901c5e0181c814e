/*
 * Checks the building and reading of access keys: 44 characters after the "MDFe" prefix, closed by
 * a mod-11 check digit. MontarChaveAcesso takes its arguments in a different order from the key's
 * fields. The expected keys and digits are worked out by hand in the comments, so a change to the
 * layout or the weights shows up as a mismatch. Other tests cover truncation of oversized values,
 * the special numeric codes 0 and -1, and inputs that make building fail or throw ErroConversao.
 */
#include "document/ChaveAcesso.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Erro.h"

namespace travio {
namespace {

// The weights run 2 to 9 and repeat, counted from the rightmost of the 43 places (3 + 5*8 = 43).
constexpr std::string_view kPesos = "4329876543298765432987654329876543298765432";

// The arguments map to the key as: 35 is the state, 1 is the emission type, 12345678 is the
// numeric code, 58 is the model, 1 is the series and 123 is the number. The CPF is left-padded
// with zeros to the 14 places of the issuer field.
TEST(ChaveAcesso, KeyOfAnIssuerWithCPF) {
    // 35 | 20 01 | 000 52998224725 | 58 | 001 | 000000123 | 1 | 12345678
    // Weighted sum of the 43 digits against 4329876543298765432987654329876543298765432:
    // 3*4 + 5*3 + 2*2 + 1*7 + 5*3 + 2*2 + 9*9 + 9*8 + 8*7 + 2*6 + 2*5 + 4*4 + 7*3 + 2*2 + 5*9
    // + 5*8 + 8*7 + 1*4 + 1*5 + 2*4 + 3*3 + 1*2 + 1*9 + 2*8 + 3*7 + 4*6 + 5*5 + 6*4 + 7*3 + 8*2
    // = 654 = 59 * 11 + 5, so the digit is 11 - 5 = 6.
    const auto chave = MontarChaveAcesso(35, 1, 12345678, 58, 1, 123,
                                         EncodeDateTime(2020, 1, 15, 10, 30, 0), "529.982.247-25");
    ASSERT_TRUE(chave);
    EXPECT_EQ(*chave, "MDFe35200100052998224725580010000001231123456786");
    // 48 is the 4-character prefix plus 44 key characters.
    EXPECT_EQ(chave->size(), 48u);
}

TEST(ChaveAcesso, KeyOfAnIssuerWithCNPJ) {
    // 43 | 24 03 | 11222333000181 | 58 | 001 | 000001234 | 1 | 00000042
    // 4*4 + 3*3 + 2*2 + 4*9 + 3*7 + 1*6 + 1*5 + 2*4 + 2*3 + 2*2 + 3*9 + 3*8 + 3*7 + 1*3 + 8*2
    // + 1*9 + 5*8 + 8*7 + 1*4 + 1*6 + 2*5 + 3*4 + 4*3 + 1*2 + 4*3 + 2*2 = 373 = 33 * 11 + 10,
    // so the digit is 11 - 10 = 1.
    const auto chave =
        MontarChaveAcesso(43, 1, 42, 58, 1, 1234, EncodeDate(2024, 3, 5), "11.222.333/0001-81");
    ASSERT_TRUE(chave);
    EXPECT_EQ(*chave, "MDFe43240311222333000181580010000012341000000421");
}

TEST(ChaveAcesso, KeyOfAnIssuerWithAlphanumericCNPJ) {
    // The key above with the CNPJ 12ABC34501DE35: each character counts as its ASCII code minus
    // 48 (A = 17, B = 18, C = 19, D = 20, E = 21). The CNPJ's places weigh 6543298765432 9:
    // 1*6 + 2*5 + 17*4 + 18*3 + 19*2 + 3*9 + 4*8 + 5*7 + 0*6 + 1*5 + 20*4 + 21*3 + 3*2 + 5*9
    // = 469 against 129 for 11222333000181, so the sum is 373 - 129 + 469 = 713 = 64 * 11 + 9
    // and the digit is 11 - 9 = 2.
    const auto chave =
        MontarChaveAcesso(43, 1, 42, 58, 1, 1234, EncodeDate(2024, 3, 5), "12.ABC.345/01DE-35");
    ASSERT_TRUE(chave);
    EXPECT_EQ(*chave, "MDFe43240312ABC34501DE35580010000012341000000422");
    // The 47 characters include the prefix, yet the flag reports 43 digits, so the prefix does not
    // count toward the length.
    EXPECT_EQ(DigitoVerificadorChave(chave->substr(0, 47)).digito, 2);
    EXPECT_TRUE(DigitoVerificadorChave(chave->substr(0, 47)).quarentaETresDigitos);
    // The code is the nine characters before the check digit: the emission type 1 followed by
    // 00000042.
    EXPECT_EQ(CodigoNumericoDaChave(*chave), 100000042);
    EXPECT_EQ(CaracteresDaChave(*chave), chave->substr(4));
}

// Leading zeros are rejected here for an alphanumeric CNPJ, although an all-digit CNPJ with
// leading zeros is accepted further down.
TEST(ChaveAcesso, AlphanumericCNPJThatCannotGoInAKey) {
    const TDateTime emissao = EncodeDate(2024, 3, 5);
    const char* const recusados[] = {
        "12ABC34501DE3",     // thirteen characters
        "12ABC34501DE355",   // fifteen
        "12abc34501de35",    // letters must be upper case
        "12ABC34501DEA5",    // a letter among the check digits
        "0012ABC34501DE35",  // leading zeros are no part of this form
    };
    for (const char* cnpj : recusados) {
        EXPECT_FALSE(MontarChaveAcesso(43, 1, 42, 58, 1, 1234, emissao, cnpj)) << cnpj;
    }
}

// The texts carry no prefix. The third case shows that letters anywhere in the CNPJ's first twelve
// places pass, and the key's last digit is not checked against the sum.
TEST(ChaveAcesso, FormOfAKey) {
    struct Caso {
        std::string texto;
        bool chave;
    };
    const Caso casos[] = {
        {"43240311222333000181580010000012341000000421", true},
        {"43240312ABC34501DE35580010000012341000000422", true},
        {"432403ZZZZZZZZZZZZ62580010000012341000000422", true},
        {"4324A312ABC34501DE35580010000012341000000422", false},  // letter in the year-month
        {"43240312ABC34501DE3A580010000012341000000422", false},  // letter in a check digit
        {"43240312abc34501de35580010000012341000000422", false},
        {"43240312ABC34501DE3558001000001234100000042", false},
        {"43240312ABC3450/DE35580010000012341000000422", false},
        {"43240312ABC34501DE35580010000012341000000A22", false},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(TemFormatoDeChave(caso.texto), caso.chave) << caso.texto;
    }
}

// The offsets follow the layout: prefix 4, then state 2, year-month 4, issuer 14 and model 2 give
// 22 for the series. After that come the number at 25, the emission type at 34 and the code at 35.
TEST(ChaveAcesso, ValuesLongerThanTheirPlaceKeepTheirLastDigits) {
    const auto chave = MontarChaveAcesso(43, 1, 123456789, 58, 1234, 1234567890,
                                         EncodeDate(2024, 3, 5), "11222333000181");
    ASSERT_TRUE(chave);
    EXPECT_EQ(chave->substr(4 + 22, 3), "234");        // series
    EXPECT_EQ(chave->substr(4 + 25, 9), "234567890");  // number
    EXPECT_EQ(chave->substr(4 + 35, 8), "23456789");   // numeric code
    EXPECT_EQ(chave->size(), 48u);
}

// With code 0, each call draws a fresh code, so the key's check digit must still match its 43
// digits. With 20 draws of eight digits, getting only one distinct value is highly unlikely.
TEST(ChaveAcesso, CodeZeroDrawsARandomNonZeroCodeEveryTime) {
    std::set<std::string> codigos;
    for (int i = 0; i < 20; ++i) {
        const auto chave =
            MontarChaveAcesso(35, 1, 0, 58, 1, 123, EncodeDate(2020, 1, 1), "11222333000181");
        ASSERT_TRUE(chave);
        ASSERT_EQ(chave->size(), 48u);
        const std::string codigo = chave->substr(4 + 35, 8);
        EXPECT_NE(codigo, "00000000");
        EXPECT_EQ(DigitoVerificadorChave(chave->substr(0, 47)).digito, UltimoDigito(*chave));
        codigos.insert(codigo);
    }
    EXPECT_GT(codigos.size(), 1u);
}

TEST(ChaveAcesso, CodeMinusOneIsDerivedFromTheNumber) {
    const TDateTime emissao = EncodeDate(2020, 1, 1);
    // With -1, the code comes from CodigoDoNumero(123), so repeated calls give identical keys.
    const auto primeira = MontarChaveAcesso(35, 1, -1, 58, 1, 123, emissao, "11222333000181");
    const auto segunda = MontarChaveAcesso(35, 1, -1, 58, 1, 123, emissao, "11222333000181");
    ASSERT_TRUE(primeira);
    EXPECT_EQ(primeira, segunda);
    // CodigoDoNumero(123) is 818376108; the key keeps its last eight digits.
    EXPECT_EQ(primeira->substr(4 + 35, 8), "18376108");
}

// Each call breaks one part: an empty document, text with no digits, 15 significant digits, a
// negative number, a code below -1, a negative state, and a date far outside any year-month the
// key can hold.
TEST(ChaveAcesso, FailsWhenAPartCannotBeWritten) {
    const TDateTime emissao = EncodeDate(2020, 1, 1);
    EXPECT_FALSE(MontarChaveAcesso(35, 1, 1, 58, 1, 123, emissao, ""));
    EXPECT_FALSE(MontarChaveAcesso(35, 1, 1, 58, 1, 123, emissao, "sem CNPJ"));
    EXPECT_FALSE(MontarChaveAcesso(35, 1, 1, 58, 1, 123, emissao, "112223330001811"));
    EXPECT_FALSE(MontarChaveAcesso(35, 1, 1, 58, 1, -5, emissao, "11222333000181"));
    EXPECT_FALSE(MontarChaveAcesso(35, 1, -2, 58, 1, 5, emissao, "11222333000181"));
    EXPECT_FALSE(MontarChaveAcesso(-35, 1, 1, 58, 1, 5, emissao, "11222333000181"));
    EXPECT_FALSE(MontarChaveAcesso(35, 1, 1, 58, 1, 5, TDateTime{1e9}, "11222333000181"));
    // Leading zeros are not significant digits.
    EXPECT_TRUE(MontarChaveAcesso(35, 1, 1, 58, 1, 5, emissao, "0011222333000181"));
}

// With 42 digits the digit is 0 and the flag is false.
TEST(ChaveAcesso, CheckDigitNeedsExactly43Digits) {
    const std::string quarentaEDois(42, '1');
    EXPECT_EQ(DigitoVerificadorChave(quarentaEDois).digito, 0);
    EXPECT_FALSE(DigitoVerificadorChave(quarentaEDois).quarentaETresDigitos);

    // 43 ones: the weights add up to 4+3+2 + 5*(9+8+7+6+5+4+3+2) = 229 = 20*11 + 9 -> 2.
    const std::string quarentaETres(43, '1');
    int somaDosPesos = 0;
    for (char p : kPesos) {
        somaDosPesos += p - '0';
    }
    ASSERT_EQ(somaDosPesos, 229);
    EXPECT_EQ(DigitoVerificadorChave(quarentaETres).digito, 2);
    EXPECT_TRUE(DigitoVerificadorChave(quarentaETres).quarentaETresDigitos);
    EXPECT_TRUE(DigitoVerificadorChave("MDFe" + quarentaETres).quarentaETresDigitos);

    // The digit is still 2, so the first 43 digits are used. Weighting the last 43 instead would
    // give 229 + 9*2 - 1*2 = 245, remainder 3, digit 8.
    const auto comQuarentaEQuatro = DigitoVerificadorChave(quarentaETres + "9");
    EXPECT_EQ(comQuarentaEQuatro.digito, 2);
    EXPECT_FALSE(comQuarentaEQuatro.quarentaETresDigitos);
}

TEST(ChaveAcesso, RemainderZeroOrOneGivesDigitZero) {
    // ...14: 1*3 + 4*2 = 11, remainder 0.
    EXPECT_EQ(DigitoVerificadorChave(std::string(41, '0') + "14").digito, 0);
    // ...06: 6*2 = 12, remainder 1.
    EXPECT_EQ(DigitoVerificadorChave(std::string(41, '0') + "06").digito, 0);
    // ...05: 5*2 = 10, remainder 10 -> 1.
    EXPECT_EQ(DigitoVerificadorChave(std::string(41, '0') + "05").digito, 1);
}

TEST(ChaveAcesso, NumericCodeFromTheNumber) {
    // s = "123" ten times. Step 1: 1*2+2*3+3*4+1*5+2*6+3*7+1*8+2*9+3*10 = 114, 114 mod 11 = 4,
    // s = "4123123...". Step 2: 4*2+1*3+2*4+3*5+1*6+2*7+3*8+1*9+2*10 = 107 -> 8, s = "84123...".
    // The next sums 120, 127, 139, 168, 173, 199, 228 prepend "10", 6, 7, 3, 8, 1, 8:
    // s = "818376108" + "4123...", whose first nine characters are the code.
    EXPECT_EQ(CodigoDoNumero(123), 818376108);
    EXPECT_EQ(CodigoDoNumero(123), CodigoDoNumero(123));
    // Zero maps to zero, which is why a key needs the -1 and 0 cases to choose a code.
    EXPECT_EQ(CodigoDoNumero(0), 0);
    EXPECT_NE(CodigoDoNumero(124), CodigoDoNumero(123));
}

TEST(ChaveAcesso, PartsOfAKey) {
    const std::string id = "MDFe35200100052998224725580010000001231123456786";
    // This works with or without the prefix, giving the emission type 1 followed by the code
    // 12345678.
    EXPECT_EQ(CodigoNumericoDaChave(id), 112345678);
    EXPECT_EQ(CodigoNumericoDaChave(id.substr(4)), 112345678);
    EXPECT_EQ(UltimoDigito(id), 6);
    // A key too short to hold the code throws instead of returning a partial value.
    EXPECT_THROW(CodigoNumericoDaChave("MDFe123"), ErroConversao);
    // UltimoDigito needs a final character and it must be a digit.
    EXPECT_THROW(UltimoDigito(""), ErroConversao);
    EXPECT_THROW(UltimoDigito("12a"), ErroConversao);
}

}  // namespace
}  // namespace travio
