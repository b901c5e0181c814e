// libFuzzer target: any bytes given to the TXT import end in the import's own error or in a
// document that the writer turns into XML, or refuses with its own error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/CTeW.h"
#include "document/ModeloMDFe.h"
#include "import/ImportadorTXT.h"
#include "platform/Erro.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    travio::TCTe documento;
    documento.TZD = "-03:00";
    try {
        travio::ImportarTextoTXT(documento,
                                 std::string_view(reinterpret_cast<const char*>(dados), tamanho));
        travio::TCTeW escritor(documento);
        escritor.GerarDocumento();
    } catch (const travio::Erro&) {
        // A rejected line, or a value the layout cannot write, is the expected outcome of most
        // inputs; anything else escapes and is reported by the fuzzer as a crash.
    }
    return 0;
}
