#include "document/TextoUtil.h"

#include <gtest/gtest.h>

#include "platform/Charset.h"

namespace travio {
namespace {

struct Limpeza {
    bool espremer;
    std::string entrada;
    std::string saida;
};

TEST(TextoUtil, XMLFilterFoldsAccentsBlanksTheRestEscapesAndTrims) {
    const Limpeza casos[] = {
        {true, std::string("  Açúcar  & Cia  "), "Acucar &amp; Cia"},
        {true, std::string("Ação & Cia <SA>"), "Acao &amp; Cia &lt;SA&gt;"},
        {true, "a\tb\r\nc", "a b c"},
        {false, "a\tb\r\nc", "a b  c"},
        {true, std::string("Peña"), "Pe a"},
        {true, std::string("nº 5 ª €"), "n 5"},
        {true, "x\x7Fy", "x y"},
        {false, "\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
        {true, "&lt;", "&amp;lt;"},
        // Values that come out as they went in, and their neighbours that do not.
        {true, "43240312345678000195580010000015231482135762",
         "43240312345678000195580010000015231482135762"},
        {true, "", ""},
        {true, "a b", "a b"},
        {true, "a  b", "a b"},
        {false, "a  b", "a  b"},
        {true, " a", "a"},
        {true, "a ", "a"},
        {true, "a|b~c", "a|b~c"},
        {true, "a>b", "a&gt;b"},
        {true, " \t\n ", ""},
        {true, std::string("àâêôûãõáéíóúçüîäëïöèìòù ÀÂÊÔÛÃÕÁÉÍÓÚÇÜÎÄËÏÖÈÌÒÙ"),
         "aaeouaoaeioucuiaeioeiou AAEOUAOAEIOUCUIAEIOEIOU"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(LimparTextoXML(caso.espremer, caso.entrada), caso.saida)
            << AnsiParaUtf8(caso.entrada);
    }
}

TEST(TextoUtil, RestoringEntitiesUndoesTheEscapeAndMore) {
    EXPECT_EQ(RestaurarTextoXML("  a &quot;b&quot; &#39;c&#39; &gt; &lt; "), "a \"b\" 'c' > <");
    EXPECT_EQ(RestaurarTextoXML(LimparTextoXML(true, "A & B")), "A & B");
    // One pass: a doubly escaped sign comes back escaped once, as an XML parser gives it.
    EXPECT_EQ(RestaurarTextoXML("&amp;lt;"), "&lt;");
    EXPECT_EQ(RestaurarTextoXML("&amp;amp;&amp;#39;&lt;&amp"), "&amp;&#39;<&amp");
}

TEST(TextoUtil, StreetNumberIsFilledToThreeDigitsOnlyWhenAsked) {
    struct Caso {
        bool completar;
        const char* numero;
        const char* resultado;
    };
    const Caso casos[] = {
        {true, " 7 ", "007"}, {true, "12", "012"}, {true, "123", "123"}, {true, "7A", "7A"},
        {true, "S/N", "S/N"}, {true, "  ", ""},    {false, " 7 ", "7"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(CompletarNro(caso.completar, caso.numero), caso.resultado) << caso.numero;
    }
}

TEST(TextoUtil, ZerosOnTheLeftKeepTheLastDigits) {
    EXPECT_EQ(ZerosAEsquerda(1234, 3), "234");
    EXPECT_EQ(ZerosAEsquerda(5, 3), "005");
    EXPECT_EQ(ZerosAEsquerda(0, 2), "00");
    EXPECT_EQ(ZerosAEsquerda(42, 0), "");
    EXPECT_EQ(ZerosAEsquerda(-5, 3), "-005");
}

TEST(TextoUtil, DigitsAndNumbers) {
    EXPECT_EQ(FiltrarDigitos("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(FiltrarDigitos(std::string("nº")), "");
    EXPECT_TRUE(TextoNumerico(""));
    EXPECT_TRUE(TextoNumerico("0123"));
    EXPECT_FALSE(TextoNumerico("12 "));
    EXPECT_FALSE(TextoNumerico("-1"));

    struct Caso {
        const char* texto;
        std::optional<int> valor;
    };
    const Caso casos[] = {
        {"  12", 12},
        {"-5", -5},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"12 ", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"0x1F", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(TextoParaInteiro(caso.texto), caso.valor) << caso.texto;
    }
}

TEST(TextoUtil, TextBetweenTheFirstStartMarkAndTheNextEndMark) {
    EXPECT_EQ(TextoEntre("<a>x</a><a>y</a>", "<a>", "</a>"), "x");
    EXPECT_EQ(TextoEntre("[dhAut:2024-03-05T10:00:00]", "[dhAut:", "]"), "2024-03-05T10:00:00");
    EXPECT_EQ(TextoEntre("</a> <a>x", "<a>", "</a>"), "");
    EXPECT_EQ(TextoEntre("sem marcas", "<a>", "</a>"), "");
    EXPECT_EQ(TextoEntre("<A>x</a>", "<a>", "</a>"), "");
    EXPECT_EQ(TextoEntre("<a></a>", "<a>", "</a>"), "");
}

TEST(TextoUtil, TagInListMatchesNamesFramedByBars) {
    const std::string lista = "|?xml version|CTe xmlns|infCTe versao|obsCont|obsFisco|";
    EXPECT_TRUE(TagEmLista("infCTe versao=\"3.00\" Id=\"x\"", lista));
    EXPECT_TRUE(TagEmLista("obsCont", lista));
    EXPECT_FALSE(TagEmLista("infMDFe versao=\"3.00\"", lista));
    EXPECT_FALSE(TagEmLista("MDFe xmlns", lista));
    // A name after the last bar, or before the first, is not framed.
    EXPECT_FALSE(TagEmLista("obsFisco", "|obsCont|obsFisco"));
    EXPECT_FALSE(TagEmLista("ide", "ide|emit|"));
    EXPECT_FALSE(TagEmLista("ide", "||"));
    EXPECT_FALSE(TagEmLista("ide", ""));
    // What follows a bar inside the tag is matched as its start is.
    EXPECT_TRUE(TagEmLista("x|obsCont", lista));
    EXPECT_FALSE(TagEmLista("x|y", lista));
    EXPECT_TRUE(TagEmLista("obs", "|obs|"));
    EXPECT_FALSE(TagEmLista("ob", "|obs|"));
}

TEST(TextoUtil, TrimAndReplace) {
    EXPECT_EQ(Aparar("\t x y \r\n"), "x y");
    EXPECT_EQ(Substituir("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(Substituir("abc", "", "x"), "abc");
    EXPECT_EQ(EscolherValor(true, 1, 2), 1);
    EXPECT_EQ(EscolherValor<std::string>(false, "a", "b"), "b");
}

}  // namespace
}  // namespace travio
