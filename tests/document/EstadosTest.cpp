#include "document/Estados.h"

#include <gtest/gtest.h>

namespace travio {
namespace {

TEST(Estados, LooksUpCodesAndAbbreviations) {
    EXPECT_EQ(CodigoUFParaSigla(35), "SP");
    EXPECT_EQ(CodigoUFParaSigla(53), "DF");
    EXPECT_EQ(CodigoUFParaSigla(99), "");
    EXPECT_EQ(CodigoUFParaSigla(0), "");
    EXPECT_EQ(SiglaParaCodigoUF("RS"), 43);
    EXPECT_EQ(SiglaParaCodigoUF("EX"), 0);
    EXPECT_EQ(SiglaParaCodigoUF("sp"), 0);
    EXPECT_EQ(SiglaParaCodigoUF(" SP"), 0);
    EXPECT_EQ(SiglaParaCodigoUF(""), 0);
}

TEST(Estados, ValidityAcceptsAbroadOnlyAsAnAbbreviation) {
    EXPECT_TRUE(SiglaUFValida("EX"));
    EXPECT_TRUE(SiglaUFValida("TO"));
    EXPECT_FALSE(SiglaUFValida("ex"));
    EXPECT_FALSE(SiglaUFValida("XX"));
    EXPECT_TRUE(CodigoUFValido(11));
    EXPECT_FALSE(CodigoUFValido(0));
    EXPECT_FALSE(CodigoUFValido(10));
}

TEST(Estados, TheTwoListsRunInTheSameOrder) {
    const auto siglas = SiglasUF();
    const auto codigos = CodigosUF();
    ASSERT_EQ(siglas.size(), 27u);
    ASSERT_EQ(codigos.size(), 27u);
    EXPECT_EQ(siglas.front(), "AC");
    EXPECT_EQ(codigos.front(), 12);
    EXPECT_EQ(siglas.back(), "TO");
    EXPECT_EQ(codigos.back(), 17);
    for (std::size_t i = 0; i < siglas.size(); ++i) {
        EXPECT_EQ(SiglaParaCodigoUF(siglas[i]), codigos[i]);
        EXPECT_EQ(CodigoUFParaSigla(codigos[i]), siglas[i]);
    }
}

}  // namespace
}  // namespace travio
