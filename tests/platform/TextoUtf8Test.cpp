#include "platform/TextoUtf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace travio {
namespace {

TEST(TextoUtf8, WellFormedUtf8IsToldFromEverythingElse) {
    // GAUCHA with its accent is written with octal escapes, which stop after three digits.
    const std::pair<std::string, bool> casos[] = {
        {"", true},
        {"GAUCHA", true},
        {"GA\303\232CHA", true},
        {"\xE2\x82\xAC \xF0\x9F\x9A\x9A \xF4\x8F\xBF\xBF", true},
        {"GA\332CHA", false},         // Windows-1252
        {"\xC3", false},              // cut short
        {"\x80", false},              // stray continuation
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xFF", false},
    };
    for (const auto& [texto, valido] : casos) {
        EXPECT_EQ(Utf8Valido(texto), valido) << texto;
    }
}

TEST(TextoUtf8, StrictConversionStopsAtTheFirstCharacterWithoutAPlace) {
    struct Caso {
        std::string utf8;
        std::string ansi;
        std::optional<char32_t> semLugar;
    };
    const Caso casos[] = {
        {"S\xC3\xA3o Jo\xC3\xA3o", "S\xE3o Jo\xE3o", std::nullopt},
        {"\xE2\x82\xAC\xE2\x80\x9C\xC5\xA0\xC2\x81", "\x80\x93\x8A\x81", std::nullopt},
        {"a\xE4\xB8\xADz", "a", U'\u4E2D'},
        {"\xC3\xA9\xF0\x9F\x9A\x9A", "\xE9", U'\U0001F69A'},
        {"\xEF\xBB\xBFx", "", U'\uFEFF'},
    };
    for (const Caso& caso : casos) {
        const TConversaoAnsi conversao = Utf8ParaAnsiEstrito(caso.utf8);
        EXPECT_EQ(conversao.texto, caso.ansi) << caso.utf8;
        EXPECT_EQ(conversao.semLugar, caso.semLugar) << caso.utf8;
    }
}

}  // namespace
}  // namespace travio
