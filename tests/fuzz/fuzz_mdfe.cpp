// libFuzzer target: any bytes given as a stored MDF-e end in the reader's own error or in a
// model that the writer turns back into XML without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/CTeR.h"
#include "document/CTeW.h"
#include "document/ModeloMDFe.h"
#include "platform/Erro.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    travio::TCTe documento;
    documento.TZD = "-03:00";
    try {
        travio::TCTeR leitor(documento);
        leitor.Leitor.AbrirTexto(std::string(reinterpret_cast<const char*>(dados), tamanho),
                                 "fuzz.xml");
        leitor.LerDocumento();
    } catch (const travio::Erro&) {
        // A file that is no MDF-e, or holds a value that does not convert, is refused with a
        // message; anything else escapes and is reported by the fuzzer as a crash.
        return 0;
    }
    try {
        travio::TCTeW escritor(documento);
        escritor.GerarDocumento();
    } catch (const travio::Erro&) {
        // A value the layout cannot write (a number out of range, a date before the epoch) is
        // the writer's own error.
    }
    return 0;
}
