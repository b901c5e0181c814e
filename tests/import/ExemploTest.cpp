#include <gtest/gtest.h>

#include "document/CTeW.h"
#include "document/Constantes.h"
#include "engine/KoraCTe.h"
#include "import/ImportadorTXT.h"
#include "support/ManifestoCompleto.h"
#include "support/Xmllint.h"

namespace travio {
namespace {

std::string Trecho(const std::string& xml, const std::string& abre, const std::string& fecha) {
    size_t inicio = xml.find(abre);
    size_t fim = xml.find(fecha, inicio);
    return inicio == std::string::npos || fim == std::string::npos
               ? std::string()
               : xml.substr(inicio, fim + fecha.size() - inicio);
}

// The example users start from must be a manifest the authoriser accepts as it stands.
TEST(ExemploTXT, ImportedAndWrittenItValidatesAgainstTheOfficialSchemas) {
    TKoraCTe motor("12345678000195");
    ASSERT_TRUE(
        ImportarTXT(motor, std::string(TRAVIO_SOURCE_DIR) + "/examples/manifesto-rodoviario.txt"));
    TCTe& manifesto = motor.Documentos.Items(0).Manifesto;
    TCTeW escritor(manifesto);
    escritor.GerarDocumento();
    const std::string& xml = escritor.Gerador.ArquivoFormatoXML;

    std::string assinado = xml;
    assinado.insert(assinado.rfind("</MDFe>"), teste::AssinaturaFicticiaXML(manifesto.infCTe.ID));
    auto documento = teste::ValidarComXmllint(teste::EsquemaMDFe("mdfe_v3.00.xsd"), assinado);
    EXPECT_EQ(documento.status, 0) << documento.saida << "\n" << xml;

    std::string rodo = Trecho(xml, "<rodo>", "</rodo>");
    ASSERT_FALSE(rodo.empty());
    rodo.insert(5, " xmlns=\"" + std::string(kNamespaceMDFe) + "\"");
    auto modal =
        teste::ValidarComXmllint(teste::EsquemaMDFe("mdfeModalRodoviario_v3.00.xsd"), rodo);
    EXPECT_EQ(modal.status, 0) << modal.saida << "\n" << rodo;

    for (const char* grupo : {"<infMunCarrega>", "<infPercurso>", "<veicReboque>", "<condutor>",
                              "<valePed>", "<seg>", "<nAver>", "<prodPred>", "<infLotacao>",
                              "<lacres>", "<autXML>", "<infAdic>", "<infMDFeSupl>"}) {
        EXPECT_NE(xml.find(grupo), std::string::npos) << grupo;
    }
    // Not even the emission time, whose zone offset is no part of its length.
    EXPECT_TRUE(escritor.Gerador.ListaDeAlertas.empty()) << escritor.Gerador.ListaDeAlertas[0];
}

}  // namespace
}  // namespace travio
