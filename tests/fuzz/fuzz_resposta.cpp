// libFuzzer target: any bytes given as a web-service answer are read without a crash, and what
// comes out of them is XML that reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/RespostaXml.h"

namespace {

constexpr std::string_view kNomes[] = {"mdfeStatusServicoMDFResult", "mdfeRecepcaoResult",
                                       "retConsSitMDFe", "Body"};

// An element taken out must read as a document of its own, and taking the same element out of
// it again must change nothing.
void ConferirElemento(const travio::RespostaXml& resposta, std::string_view nome) {
    const std::optional<std::string> elemento = resposta.Elemento(nome);
    if (elemento && travio::RespostaXml(*elemento).Elemento(nome) != elemento) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const travio::RespostaXml resposta(
        std::string_view(reinterpret_cast<const char*>(dados), tamanho));
    for (std::string_view nome : kNomes) {
        static_cast<void>(resposta.Conteudo(nome));
        static_cast<void>(resposta.Texto("cStat", nome));
        ConferirElemento(resposta, nome);
    }
    static_cast<void>(resposta.MotivoFalhaSoap());
    return 0;
}
