// libFuzzer target: any bytes given as the DAMDFE layout file end in the reader's own error
// (naming the file and the line) or in a layout whose pages can be searched.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Erro.h"
#include "report/LayoutDAMDFE.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    try {
        travio::TLayout layout = travio::LerLayoutDeTexto(
            std::string_view(reinterpret_cast<const char*>(dados), tamanho), "fuzz.rav");
        if (travio::TRelatorio* relatorio = layout.Relatorio("rDAMDFe")) {
            if (travio::TPagina* pagina = relatorio->Pagina("pGlobal")) {
                static_cast<void>(pagina->Procurar("tRAZAOSOCIAL", travio::TTipoComponente::Texto));
                static_cast<void>(pagina->Tem("tEmitCNPJ"));
            }
        }
    } catch (const travio::Erro&) {
        // The expected outcome of most inputs.
    }
    return 0;
}
