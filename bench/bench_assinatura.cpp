// Signs and validates one typical manifest (10 invoices) in our process, and the same text with
// `xmlsec1 --sign` followed by `xmllint --schema`, in the same run; prints both times and their
// ratio. Our figure includes writing the XML and loading both schemas, as one issue run does.
//
//   bench_assinatura STORE_FOLDER PEM_PAIR_FOLDER SCHEMA_FOLDER

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "config/Configuracoes.h"
#include "document/CTeW.h"
#include "platform/Texto.h"
#include "signing/Assinatura.h"
#include "signing/ValidacaoSchema.h"
#include "support/ManifestoCompleto.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace {

using Relogio = std::chrono::steady_clock;
constexpr int kRodadas = 20;
constexpr const char* kSenha = "senha-de-teste";  // the password of the test certificates

template <typename F>
double MelhorTempoMs(F&& operacao) {
    double melhor = 1e300;
    for (int i = 0; i < kRodadas; ++i) {
        auto inicio = Relogio::now();
        operacao();
        double ms = std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count();
        melhor = std::min(melhor, ms);
    }
    return melhor;
}

// The signed text with its values emptied: the template the command-line signer fills.
std::string ModeloParaXmlsec(const std::string& assinado) {
    std::string texto = assinado;
    auto esvaziar = [&](const std::string& abre, const std::string& fecha, const std::string& com) {
        size_t inicio = texto.find(abre);
        size_t fim = texto.find(fecha, inicio);
        texto.replace(inicio, fim + fecha.size() - inicio, com);
    };
    esvaziar("<DigestValue>", "</DigestValue>", "<DigestValue></DigestValue>");
    esvaziar("<SignatureValue>", "</SignatureValue>", "<SignatureValue></SignatureValue>");
    esvaziar("<KeyInfo>", "</KeyInfo>", "<KeyInfo><X509Data/></KeyInfo>");
    return texto;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: bench_assinatura STORE_FOLDER PEM_PAIR_FOLDER SCHEMA_FOLDER\n");
        return 2;
    }
    const std::string loja = argv[1];
    const std::string certificados = argv[2];
    const std::string schemas = argv[3];
    travio::TCertificadosConf conf("12345678000195");
    conf.Repositorio = loja;
    conf.Senha = kSenha;
    auto certificado = conf.ObterCertificado();

    travio::TCTe manifesto = travio::teste::ManifestoComNotas(10);
    std::string assinado;
    double nosso = MelhorTempoMs([&] {
        travio::TCTeW escritor(manifesto);
        escritor.GerarDocumento();
        std::string mensagem;
        travio::AssinarDocumento(escritor.Gerador.ArquivoFormatoXML, *certificado, assinado,
                                 mensagem);
        if (!travio::ValidarDocumento(assinado, mensagem, schemas)) {
            std::fprintf(stderr, "invalid manifest: %s\n", mensagem.c_str());
            std::exit(1);
        }
    });

    travio::teste::PastaTemporaria pasta;
    std::string modelo = pasta.Arquivo("modelo.xml");
    std::string saida = pasta.Arquivo("assinado.xml");
    travio::teste::GravarTudo(modelo, ModeloParaXmlsec(assinado));
    double ferramentas = MelhorTempoMs([&] {
        auto assinar = travio::teste::Executar(
            {"xmlsec1", "--sign", "--privkey-pem",
             certificados + "/emitente.key," + certificados + "/emitente.crt", "--id-attr:Id",
             "http://www.portalfiscal.inf.br/mdfe:infMDFe", "--output", saida, modelo});
        auto validar = travio::teste::Executar(
            {"xmllint", "--noout", "--schema", schemas + "/mdfe_v3.00.xsd", saida});
        if (assinar.status != 0 || validar.status != 0) {
            std::fprintf(stderr, "tools failed:\n%s%s", assinar.saida.c_str(),
                         validar.saida.c_str());
            std::exit(1);
        }
    });

    std::printf("manifest of 10 invoices, %zu bytes signed; best of %d rounds\n", assinado.size(),
                kRodadas);
    std::printf("  travio (write + sign + validate, both schemas): %8.2f ms\n", nosso);
    std::printf("  xmlsec1 --sign + xmllint --schema:              %8.2f ms\n", ferramentas);
    std::printf("  ratio travio / tools:                           %8.2f\n", nosso / ferramentas);
    return 0;
}
