// Writes and reads manifests linking 10, 1,000 and 10,000 invoices and prints the time per
// linked document. Both must grow linearly: the exit status is 1 when the time per document at
// 10,000 is more than twice that at 1,000.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "document/CTeR.h"
#include "document/CTeW.h"
#include "support/ManifestoCompleto.h"

namespace {

using Relogio = std::chrono::steady_clock;

struct Medida {
    int documentos = 0;
    std::size_t bytes = 0;
    double escritaPorDocumento = 0.0;  // microseconds
    double leituraPorDocumento = 0.0;
};

// The best average of a few rounds, in microseconds per call: the machine is shared, and the
// best round is the one least disturbed by others.
template <typename F>
double MelhorMedia(int repeticoes, F&& operacao) {
    constexpr int kRodadas = 5;
    double melhor = 0.0;
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        const auto inicio = Relogio::now();
        for (int i = 0; i < repeticoes; ++i) {
            operacao();
        }
        const std::chrono::duration<double, std::micro> duracao = Relogio::now() - inicio;
        const double media = duracao.count() / repeticoes;
        melhor = rodada == 0 ? media : std::min(melhor, media);
    }
    return melhor;
}

Medida Medir(int documentos) {
    travio::TCTe modelo = travio::teste::ManifestoComNotas(documentos);
    std::string xml;
    const int repeticoes = std::max(3, 20000 / documentos);
    Medida medida;
    medida.documentos = documentos;
    medida.escritaPorDocumento = MelhorMedia(repeticoes, [&] {
        travio::TCTeW escritor(modelo);
        escritor.GerarDocumento();
        xml = std::move(escritor.Gerador.ArquivoFormatoXML);
    });
    medida.bytes = xml.size();
    std::size_t lidos = 0;
    medida.leituraPorDocumento = MelhorMedia(repeticoes, [&] {
        travio::TCTe cte;
        travio::TCTeR leitor(cte);
        leitor.Leitor.AbrirTexto(xml);
        leitor.LerDocumento();
        lidos = static_cast<std::size_t>(cte.InfDoc.InfMunDescarga.Items(0).InfNFe.Count());
    });
    if (lidos != static_cast<std::size_t>(documentos)) {
        std::fprintf(stderr, "read %zu invoices of %d\n", lidos, documentos);
        medida.leituraPorDocumento = -1.0;
    }
    medida.escritaPorDocumento /= documentos;
    medida.leituraPorDocumento /= documentos;
    return medida;
}

}  // namespace

int main() {
    std::vector<Medida> medidas;
    std::printf("%10s %12s %16s %16s\n", "invoices", "XML bytes", "write us/doc", "read us/doc");
    for (int documentos : {10, 1000, 10000}) {
        medidas.push_back(Medir(documentos));
        const Medida& m = medidas.back();
        std::printf("%10d %12zu %16.3f %16.3f\n", m.documentos, m.bytes, m.escritaPorDocumento,
                    m.leituraPorDocumento);
        std::fflush(stdout);
    }
    const Medida& mil = medidas[1];
    const Medida& dezMil = medidas[2];
    const double escrita = dezMil.escritaPorDocumento / mil.escritaPorDocumento;
    const double leitura = dezMil.leituraPorDocumento / mil.leituraPorDocumento;
    std::printf("10,000 vs 1,000 per document: write x%.2f, read x%.2f (limit x2)\n", escrita,
                leitura);
    const bool linear = dezMil.leituraPorDocumento > 0 && escrita <= 2.0 && leitura <= 2.0;
    std::printf("%s\n", linear ? "linear" : "NOT LINEAR");
    return linear ? 0 : 1;
}
