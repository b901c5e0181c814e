#include "support/Xmllint.h"

#include "support/PastaTemporaria.h"

namespace travio::teste {

std::string EsquemaMDFe(const std::string& arquivo) {
    return std::string(TRAVIO_SCHEMAS_DIR) + "/" + arquivo;
}

ResultadoProcesso ValidarComXmllint(const std::string& esquema, const std::string& xml) {
    PastaTemporaria pasta;
    const std::string arquivo = pasta.Arquivo("documento.xml");
    GravarTudo(arquivo, xml);
    return Executar({"xmllint", "--noout", "--nonet", "--schema", esquema, arquivo});
}

}  // namespace travio::teste
