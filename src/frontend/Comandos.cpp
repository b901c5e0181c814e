#include "frontend/Comandos.h"

#include <array>

#include "engine/KoraCTe.h"
#include "frontend/ArquivoConfiguracao.h"
#include "frontend/ComandoConsultas.h"
#include "frontend/ComandoEmitir.h"
#include "frontend/ComandoEventos.h"
#include "frontend/ComandoGerarConfig.h"
#include "frontend/ComandoGerarDamdfe.h"
#include "frontend/ComandoVersao.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"

namespace travio {
namespace {

const std::array<Comando, 8> kComandos{{
    {"/GERARCONFIG", false, ExecutarGerarConfig},
    {"/VERSAO", false, ExecutarVersao},
    {"/STATUS", true, ExecutarStatus},
    {"/EMITIRMDF", true, ExecutarEmitir},
    {"/CONSULTARMDFE", true, ExecutarConsultar},
    {"/CANCELAR", true, ExecutarCancelar},
    {"/ENCERRAR", true, ExecutarEncerrar},
    {"/GERARDAMDFE", true, ExecutarGerarDamdfe},
}};

}  // namespace

const Comando* ProcurarComando(const std::string& palavra) {
    for (const auto& comando : kComandos) {
        if (palavra == comando.palavra) {
            return &comando;
        }
    }
    return nullptr;
}

void PrepararExecucaoConfigurada(Execucao& execucao) {
    std::string arquivo = CaminhoArquivo("CONFIGURACAO");
    if (!ArquivoExiste(arquivo)) {
        throw Erro(
            "Arquivo de configuracao nao existe. Para cria-lo, execute a opcao /GERARCONFIG ");
    }
    CarregarConfiguracao(arquivo, execucao.motor, execucao.configuracao);
}

std::string ArquivoResultadoPadrao(const Execucao& execucao) {
    return execucao.motor ? execucao.configuracao.ArquivoSaidaPadrao : std::string();
}

void AplicarOpcoes(Execucao& execucao) {
    if (execucao.motor && execucao.opcoes.abrirPDF) {
        execucao.motor->Configuracoes.Geral.AbrirPDFAuto =
            std::string(1, *execucao.opcoes.abrirPDF);
    }
}

void LiberarObjetos(Execucao& execucao) {
    try {
        execucao.motor.reset();
    } catch (...) {
    }
}

}  // namespace travio
