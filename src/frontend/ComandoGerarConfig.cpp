#include "frontend/ComandoGerarConfig.h"

#include "frontend/ArquivoConfiguracao.h"
#include "frontend/Resultado.h"
#include "platform/Arquivos.h"

namespace travio {
namespace {

void Resultado(const std::string& arquivo, const std::string& mensagem) {
    GravarResultado(arquivo, "GERARCONFIG", "", "", "", "", "", "", false, mensagem);
}

}  // namespace

void ExecutarGerarConfig(Execucao& execucao) {
    std::string arquivoResultado = execucao.argumentos.Caminho(3);
    std::string configuracao = CaminhoArquivo("CONFIGURACAO");
    if (execucao.argumentos.Posicao(2) != "S" && ArquivoExiste(configuracao)) {
        Resultado(arquivoResultado,
                  "ERR-Nao foi possivel gerar o arquivo de configuracao, pois ele jah existe");
        return;
    }
    GerarConfiguracao(configuracao);
    Resultado(arquivoResultado, "OK -Arquivo de configuracao gerado com sucesso");
}

}  // namespace travio
