#include "support/Exemplo.h"

#include <chrono>
#include <ctime>

#include "support/PastaTemporaria.h"

namespace travio::teste {

std::string CaminhoExemplo() {
    return std::string(TRAVIO_SOURCE_DIR) + "/examples/manifesto-rodoviario.txt";
}

std::string DhEmiDeHoje() {
    static const std::string texto = [] {
        const std::time_t agora = std::time(nullptr) - 3 * 3600 - 3 * 3600;
        std::tm t{};
        gmtime_r(&agora, &t);
        char dh[32];
        std::strftime(dh, sizeof dh, "%Y-%m-%dT%H:%M:%S", &t);
        return std::string(dh);
    }();
    return texto;
}

std::string DataDeHoje(const char* formato) {
    const std::time_t agora = std::time(nullptr) - 3 * 3600;
    std::tm t{};
    gmtime_r(&agora, &t);
    char texto[32];
    std::strftime(texto, sizeof texto, formato, &t);
    return texto;
}

std::string AnoMesDeHoje() {
    const std::string dh = DhEmiDeHoje();
    return dh.substr(2, 2) + dh.substr(5, 2);
}

std::string TextoExemploDeHoje() {
    std::string texto = LerTudo(CaminhoExemplo());
    const std::string antigo = kDhEmiExemplo;
    const auto posicao = texto.find(antigo);
    if (posicao != std::string::npos) {
        texto.replace(posicao, antigo.size(), DhEmiDeHoje() + "-03:00");
    }
    return texto;
}

std::string CaminhoExemploDeHoje() {
    static const PastaTemporaria pasta;
    static const std::string caminho = [] {
        const std::string destino = pasta.Arquivo("manifesto-rodoviario.txt");
        GravarTudo(destino, TextoExemploDeHoje());
        return destino;
    }();
    return caminho;
}

}  // namespace travio::teste
