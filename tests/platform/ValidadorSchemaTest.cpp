#include "platform/ValidadorSchema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/PastaTemporaria.h"

namespace travio {
namespace {

// A small schema in two files, the second included by a relative path as the official package
// does.
const char* const kSchema =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:teste\" "
    "xmlns=\"urn:teste\" elementFormDefault=\"qualified\">"
    "<xs:include schemaLocation=\"tipos.xsd\"/>"
    "<xs:element name=\"lote\"><xs:complexType><xs:sequence>"
    "<xs:element name=\"numero\" type=\"TNumero\"/>"
    "<xs:element ref=\"item\" minOccurs=\"0\"/>"
    "</xs:sequence></xs:complexType></xs:element>"
    "<xs:element name=\"item\"><xs:complexType><xs:sequence>"
    "<xs:element name=\"placa\" type=\"TPlaca\"/>"
    "</xs:sequence></xs:complexType></xs:element>"
    "</xs:schema>";
const char* const kTipos =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:teste\" "
    "xmlns=\"urn:teste\" elementFormDefault=\"qualified\">"
    "<xs:simpleType name=\"TNumero\"><xs:restriction base=\"xs:string\">"
    "<xs:pattern value=\"[1-9][0-9]{0,8}\"/></xs:restriction></xs:simpleType>"
    "<xs:simpleType name=\"TPlaca\"><xs:restriction base=\"xs:string\">"
    "<xs:pattern value=\"[A-Z]{3}[0-9][0-9A-Z][0-9]{2}\"/></xs:restriction></xs:simpleType>"
    "</xs:schema>";

class ValidadorSchemaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        teste::GravarTudo(pasta.Arquivo("lote.xsd"), kSchema);
        teste::GravarTudo(pasta.Arquivo("tipos.xsd"), kTipos);
    }
    teste::PastaTemporaria pasta;
};

TEST_F(ValidadorSchemaTest, DocumentsAreJudgedWithTheReason) {
    struct Caso {
        std::string xml;
        bool valido;
        const char* motivo;
    };
    const Caso casos[] = {
        {"<lote xmlns=\"urn:teste\"><numero>12</numero></lote>", true, ""},
        {"<lote xmlns=\"urn:teste\"><numero>12</numero><item><placa>ABC1D23</placa></item></lote>",
         true, ""},
        {"<lote xmlns=\"urn:teste\"><numero>012</numero></lote>", false, "numero"},
        {"<lote xmlns=\"urn:teste\"><item><placa>ABC1D23</placa></item></lote>", false, "item"},
        {"<lote><numero>12</numero></lote>", false, "lote"},
        {"<lote xmlns=\"urn:teste\"><numero>12</numero>", false, "lote"},
    };
    ValidadorSchema validador(pasta.Arquivo("lote.xsd"));
    for (const auto& caso : casos) {
        std::string motivo = "anterior";
        EXPECT_EQ(validador.Validar(caso.xml, motivo), caso.valido) << caso.xml;
        EXPECT_EQ(motivo.empty(), caso.valido) << caso.xml << "\n" << motivo;
        EXPECT_NE(motivo.find(caso.motivo), std::string::npos) << caso.xml << "\n" << motivo;
    }
}

TEST_F(ValidadorSchemaTest, OneElementIsJudgedAsADocumentOfItsOwn) {
    struct Caso {
        std::string xml;
        bool valido;
    };
    const Caso casos[] = {
        {"<envio><t:item xmlns:t=\"urn:teste\"><t:placa>ABC1234</t:placa></t:item></envio>", true},
        {"<envio><a><item xmlns=\"urn:teste\"><placa>abc1234</placa></item></a></envio>", false},
        // An element of the same name in another namespace is not the one.
        {"<envio><item><placa>x</placa></item></envio>", true},
        {"<envio>", false},
    };
    ValidadorSchema validador(pasta.Arquivo("lote.xsd"));
    for (const auto& caso : casos) {
        std::string motivo;
        EXPECT_EQ(validador.ValidarElemento(caso.xml, "item", "urn:teste", motivo), caso.valido)
            << caso.xml << "\n"
            << motivo;
    }
}

// The second file declares the element that the first leaves open; both include the same types.
const char* const kCarga =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:teste\" "
    "xmlns=\"urn:teste\" elementFormDefault=\"qualified\">"
    "<xs:include schemaLocation=\"tipos.xsd\"/>"
    "<xs:element name=\"envio\"><xs:complexType><xs:sequence>"
    "<xs:element name=\"numero\" type=\"TNumero\"/>"
    "<xs:any processContents=\"skip\" namespace=\"##any\"/>"
    "</xs:sequence></xs:complexType></xs:element>"
    "</xs:schema>";

TEST_F(ValidadorSchemaTest, FilesLoadedAsOneSetJudgeTheDocumentAndThenTheElement) {
    // A folder whose name a URI must escape.
    const std::string pastaDoConjunto = pasta.Arquivo("com espaco & sinal #1 %41");
    std::filesystem::create_directory(pastaDoConjunto);
    teste::GravarTudo(pastaDoConjunto + "/envio.xsd", kCarga);
    teste::GravarTudo(pastaDoConjunto + "/lote.xsd", kSchema);
    teste::GravarTudo(pastaDoConjunto + "/tipos.xsd", kTipos);
    struct Caso {
        std::string xml;
        bool valido;
        const char* motivo;
    };
    const Caso casos[] = {
        {"<envio xmlns=\"urn:teste\"><numero>1</numero><a><item><placa>ABC1D23</placa></item>"
         "</a></envio>",
         true, ""},
        {"<envio xmlns=\"urn:teste\"><numero>0</numero><a/></envio>", false, "numero"},
        {"<envio xmlns=\"urn:teste\"><numero>1</numero><a><item><placa>abc</placa></item></a>"
         "</envio>",
         false, "placa"},
        // Nothing to judge apart: the document alone.
        {"<envio xmlns=\"urn:teste\"><numero>1</numero><a/></envio>", true, ""},
    };
    const std::vector<std::string> arquivos{pastaDoConjunto + "/envio.xsd",
                                            pastaDoConjunto + "/lote.xsd"};
    const ValidadorSchema& validador = ValidadorSchema::DoProcesso(arquivos, "urn:teste");
    EXPECT_EQ(&ValidadorSchema::DoProcesso(arquivos, "urn:teste"), &validador);
    for (const auto& caso : casos) {
        std::string motivo = "anterior";
        EXPECT_EQ(validador.ValidarComElemento(caso.xml, "item", "urn:teste", motivo), caso.valido)
            << caso.xml << "\n"
            << motivo;
        EXPECT_EQ(motivo.empty(), caso.valido) << caso.xml << "\n" << motivo;
        EXPECT_NE(motivo.find(caso.motivo), std::string::npos) << caso.xml << "\n" << motivo;
    }
    try {
        ValidadorSchema ausente({pastaDoConjunto + "/envio.xsd", pasta.Arquivo("nao-existe.xsd")},
                                "urn:teste");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Arquivo de schema nao encontrado: " + pasta.Arquivo("nao-existe.xsd"));
    }
}

TEST_F(ValidadorSchemaTest, MissingOrBrokenSchemaNamesTheFile) {
    teste::GravarTudo(pasta.Arquivo("quebrado.xsd"), "<xs:schema xmlns:xs=\"urn:outro\"/>");
    teste::GravarTudo(pasta.Arquivo("sem-tipos.xsd"),
                      std::string(kSchema).replace(std::string(kSchema).find("tipos.xsd"), 9,
                                                   "http://127.0.0.1:9/tipos.xsd"));
    const std::pair<std::string, const char*> casos[] = {
        {pasta.Arquivo("nao-existe.xsd"), "Arquivo de schema nao encontrado: "},
        {pasta.Arquivo("quebrado.xsd"), "Arquivo de schema invalido: "},
        // An include that only the network could give leaves the schema unusable.
        {pasta.Arquivo("sem-tipos.xsd"), "Arquivo de schema invalido: "},
    };
    for (const auto& [arquivo, mensagem] : casos) {
        try {
            ValidadorSchema validador(arquivo);
            ADD_FAILURE() << arquivo;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(mensagem + arquivo, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace travio
