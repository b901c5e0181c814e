#include "platform/Charset.h"

#include <gtest/gtest.h>

namespace travio {
namespace {

TEST(Charset, AccentsTravelBothWays) {
    std::string ansi = Ansi("UF inválida ç €");
    EXPECT_EQ(ansi, "UF inv\xE1lida \xE7 \x80");
    EXPECT_EQ(AnsiParaUtf8(ansi), "UF inválida ç €");
}

TEST(Charset, UndefinedBytesAndUnknownCharactersDoNotStopConversion) {
    EXPECT_EQ(AnsiParaUtf8("a\x81z"), "a\xC2\x81z");
    EXPECT_EQ(Utf8ParaAnsi("a\xE4\xB8\xADz"), "a?z");
    EXPECT_EQ(Utf8ParaAnsi("a\xFFz"), "a?z");
}

TEST(Charset, CommandLineBytesSurviveTheRoundTrip) {
    const std::string casos[] = {
        "manifesto.txt",
        "Jo\xC3\xA3o/\xC3\xA9.txt",      // UTF-8 that Windows-1252 holds
        "lat\xE9.txt",                   // Latin-1: no UTF-8 at all
        "\xE6\xB8\x85\xE5\x8D\x95.txt",  // a script Windows-1252 lacks
        "a\xC2\x81z",                    // a code point on the marker byte
        "\xFF\xFE\x81\x81",
    };
    for (const auto& bytes : casos) {
        EXPECT_EQ(AnsiParaUtf8(Utf8ParaAnsiSemPerda(bytes)), bytes) << bytes;
    }
    EXPECT_EQ(Utf8ParaAnsiSemPerda("Jo\xC3\xA3o"), "Jo\xE3o");
}

}  // namespace
}  // namespace travio
