#include "frontend/Ajuda.h"

#include <array>

#include "platform/Console.h"

namespace travio {

bool PedeAjuda(const std::string& palavra) {
    return palavra == "--HELP" || palavra == "-H" || palavra == "/?" || palavra == "/AJUDA";
}

void ImprimirAjuda() {
    static constexpr std::array kLinhas{
        "Uso: travio COMANDO [argumentos] [opcoes]",
        "",
        "Comandos:",
        "  /GERARCONFIG [S] [arquivo-resultado]   gera o modelo travio.ini ao lado do programa",
        "                                          (S substitui o arquivo existente)",
        "  /VERSAO                                 mostra a versao",
        "  /STATUS                                 consulta o status do servico do autorizador",
        "  /EMITIRMDF arquivo.txt|arquivo.xml      emite um MDF-e",
        "  /EMITIRMDF arquivo.txt -CONTINGENCIA    emite em contingencia, sem o autorizador",
        "  /TRANSMITIR [chave]                     transmite os MDF-e emitidos em contingencia",
        "  /CONSULTARMDFE chave                    consulta a situacao de um MDF-e",
        "  /CANCELAR chave protocolo justificativa [destinatarios]",
        "                                          cancela um MDF-e",
        "  /ENCERRAR chave protocolo data uf municipio",
        "                                          encerra um MDF-e (data dd/mm/aaaa; uf e",
        "                                          municipio: codigos IBGE)",
        "  /ENCERRAR ... -TERCEIRO                 encerra por outro transportador que o emitente",
        "  /INCLUIRCONDUTOR chave nome cpf         inclui um condutor no MDF-e",
        "  /INCLUIRDFE chave protocolo arquivo.txt inclui NF-e carregadas no percurso",
        "  /PAGAMENTO chave protocolo arquivo.txt  registra o pagamento do frete da operacao",
        "  /ALTERARPAGTO chave protocolo arquivo.txt",
        "                                          altera as informacoes de pagamento",
        "  /NAOENCERRADOS [cnpj-ou-cpf]            lista os MDF-e nao encerrados do emitente",
        "  (protocolo vazio (\"\"): o do XML gravado, ou o da consulta)",
        "  /GERARDAMDFE arquivo.xml                gera o DAMDFE (PDF) de um MDF-e gravado",
        "",
        "Opcoes (depois do primeiro argumento; em /STATUS, /VERSAO e /GERARCONFIG, logo apos",
        "o comando):",
        "  -AS arquivo          arquivo de resultado desta execucao",
        "  -EMAIL \"a@x;b@y\"     destinatarios adicionais do e-mail",
        "  -ABRIRPDF=S|N        abre ou nao o PDF nesta execucao",
        "",
        "O resultado de cada comando e uma linha de largura fixa no arquivo de resultado.",
        "Veja o README.md do Travio para o leiaute do TXT, da linha de resultado e do travio.ini.",
    };
    for (const char* linha : kLinhas) {
        EscreverConsole(linha);
    }
}

}  // namespace travio
