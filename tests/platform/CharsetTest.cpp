#include "platform/Charset.h"

#include <gtest/gtest.h>

namespace travio {
namespace {

TEST(Charset, AccentsTravelBothWays) {
    std::string ansi = Utf8ParaAnsi("UF inválida ç €");
    EXPECT_EQ(ansi, "UF inv\xE1lida \xE7 \x80");
    EXPECT_EQ(AnsiParaUtf8(ansi), "UF inválida ç €");
}

TEST(Charset, UndefinedBytesAndUnknownCharactersDoNotStopConversion) {
    EXPECT_EQ(AnsiParaUtf8("a\x81z"), "a\xC2\x81z");
    EXPECT_EQ(AnsiParaUtf8("a\x81"
                           "E4z"),
              "a\xC2\x81"
              "E4z");
    EXPECT_EQ(Utf8ParaAnsi("a\xE4\xB8\xADz"), "a?z");
    EXPECT_EQ(Utf8ParaAnsi("a\xFFz"), "a?z");
}

TEST(Charset, AsciiComesBackAsItIsAndTheFirstOtherByteStillConverts) {
    const std::string todosAscii = [] {
        std::string texto;
        for (int c = 0; c < 0x80; ++c) {
            texto += static_cast<char>(c);
        }
        return texto;
    }();
    EXPECT_EQ(Utf8ParaAnsi(todosAscii), todosAscii);
    EXPECT_EQ(AnsiParaUtf8(todosAscii), todosAscii);
    EXPECT_EQ(Utf8ParaAnsi(std::string(5000, 'a') + "\xC3\xA7"), std::string(5000, 'a') + "\xE7");
    EXPECT_EQ(AnsiParaUtf8(std::string(5000, 'a') + "\x80"),
              std::string(5000, 'a') + "\xE2\x82\xAC");
}

}  // namespace
}  // namespace travio
