#include "frontend/Comandos.h"

#include <array>
#include <memory>
#include <string_view>

#include "config/ArquivoConfiguracao.h"
#include "engine/KoraCTe.h"
#include "frontend/ComandoConsultas.h"
#include "frontend/ComandoEmitir.h"
#include "frontend/ComandoEventos.h"
#include "frontend/ComandoGerarConfig.h"
#include "frontend/ComandoGerarDamdfe.h"
#include "frontend/ComandoInclusoes.h"
#include "frontend/ComandoNaoEncerrados.h"
#include "frontend/ComandoPagamentos.h"
#include "frontend/ComandoTransmitir.h"
#include "frontend/ComandoVersao.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"

namespace travio {
namespace {

const std::array<Comando, 14> kComandos{{
    {"/GERARCONFIG", false, ExecutarGerarConfig, "GERARCONFIG", nullptr},
    {"/VERSAO", false, ExecutarVersao, "VERSAO", nullptr},
    {"/STATUS", true, ExecutarStatus, "STATUS", nullptr},
    {"/EMITIRMDF", true, ExecutarEmitir, "EMITIRMDF", "o arquivo TXT ou XML do MDF-e"},
    {"/CONSULTARMDFE", true, ExecutarConsultar, "CONSULTAR", "a chave de acesso"},
    {"/CANCELAR", true, ExecutarCancelar, "CANCELAR", "a chave de acesso"},
    {"/ENCERRAR", true, ExecutarEncerrar, "ENCERRAR", "a chave de acesso"},
    {"/INCLUIRCONDUTOR", true, ExecutarIncluirCondutor, "INCLUIRCONDUTOR", "a chave de acesso"},
    {"/INCLUIRDFE", true, ExecutarIncluirDFe, "INCLUIRDFE", "a chave de acesso"},
    {"/PAGAMENTO", true, ExecutarPagamento, "PAGAMENTO", "a chave de acesso"},
    {"/ALTERARPAGTO", true, ExecutarAlterarPagamento, "ALTERARPAGTO", "a chave de acesso"},
    {"/NAOENCERRADOS", true, ExecutarNaoEncerrados, "NAOENCERRADOS", nullptr},
    {"/GERARDAMDFE", true, ExecutarGerarDamdfe, "GERARDAMDFE", "o arquivo XML ou TXT do MDF-e"},
    // The key is optional: without it every manifest issued in contingency goes.
    {"/TRANSMITIR", true, ExecutarTransmitir, "TRANSMITIR", nullptr},
}};

bool EhGerarConfigSemSubstituir(const Comando& comando, const Argumentos& argumentos) {
    return std::string_view(comando.palavra) == "/GERARCONFIG" && argumentos.Posicao(2) != "S";
}

}  // namespace

const Comando* ProcurarComando(const std::string& palavra) {
    for (const auto& comando : kComandos) {
        if (palavra == comando.palavra) {
            return &comando;
        }
    }
    return nullptr;
}

size_t PosicaoDasOpcoes(const Comando* comando, const Argumentos& argumentos) {
    if (comando != nullptr && comando->primeiroArgumento == nullptr &&
        (std::string_view(comando->palavra) != "/GERARCONFIG" ||
         EhGerarConfigSemSubstituir(*comando, argumentos))) {
        return 2;
    }
    // An option word where the argument belongs still names this run's result file, so that the
    // failure it causes does not leave an older outcome there.
    if (comando != nullptr && EhOpcao(argumentos.Posicao(2))) {
        return 2;
    }
    return 3;
}

void ExigirArgumentoAntesDasOpcoes(const Comando& comando, const Argumentos& argumentos) {
    const std::string segundo = argumentos.Posicao(2);
    if (comando.primeiroArgumento != nullptr && EhOpcao(segundo)) {
        throw Erro("A opcao " + segundo + " esta no lugar do primeiro argumento de " +
                   comando.palavra + ": informe " + comando.primeiroArgumento +
                   " logo apos o comando e as opcoes depois dele");
    }
}

void PrepararExecucaoConfigurada(Execucao& execucao) {
    std::string arquivo = CaminhoArquivo("CONFIGURACAO");
    if (!ArquivoExiste(arquivo)) {
        throw Erro(
            "Arquivo de configuracao nao existe. Para cria-lo, execute a opcao /GERARCONFIG ");
    }
    // The engine is made as soon as the issuer is known: a later failure still finds it.
    CarregarConfiguracao(
        arquivo,
        [&execucao](const std::string& cnpj) -> TConfiguracoes& {
            if (!execucao.motor) {
                execucao.motor = std::make_unique<TKoraCTe>(cnpj);
            }
            return execucao.motor->Configuracoes;
        },
        execucao.configuracao);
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
