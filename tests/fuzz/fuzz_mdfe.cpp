// libFuzzer target: any bytes given as a stored MDF-e end in the reader's own error or in a
// model that the writer turns back into XML; what the writer wrote without an alert reads back
// to a model that it writes the same way again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "document/CTeR.h"
#include "document/CTeW.h"
#include "document/ModeloMDFe.h"
#include "platform/Erro.h"

namespace {

// The XML the writer makes of the text read as an MDF-e; none when either refuses it with its
// own error, or the writer raised an alert (its text is then no valid MDF-e, which the schema
// validation refuses before anything is signed). Anything else escapes and is reported by the
// fuzzer as a crash.
std::optional<std::string> LerEEscrever(std::string texto) {
    travio::TCTe documento;
    documento.TZD = "-03:00";
    try {
        travio::TCTeR leitor(documento);
        leitor.Leitor.AbrirTexto(std::move(texto), "fuzz.xml");
        leitor.LerDocumento();
        travio::TCTeW escritor(documento);
        if (!escritor.GerarDocumento()) {
            return std::nullopt;
        }
        return escritor.Gerador.ArquivoFormatoXML;
    } catch (const travio::Erro&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::optional<std::string> escrito =
        LerEEscrever(std::string(reinterpret_cast<const char*>(dados), tamanho));
    if (escrito && LerEEscrever(*escrito) != escrito) {
        std::abort();
    }
    return 0;
}
