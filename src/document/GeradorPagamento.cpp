#include "document/GeradorPagamento.h"

#include "document/TextoUtil.h"
#include "platform/Texto.h"

namespace travio {
namespace {

constexpr int kPaisBrasil = 1058;
constexpr int kMinimoEstrangeiroPagamento = 5;

// Three digits; a number that does not fit is written whole, so the schema names it instead of
// a silently shortened one.
std::string NumeroParcela(int numero) {
    constexpr int kMaiorParcela = 999;
    return numero >= 0 && numero <= kMaiorParcela ? ZerosAEsquerda(numero, 3)
                                                  : std::to_string(numero);
}

void EscreverComponente(TGerador& g, const TCompItem& componente) {
    g.EscreverGrupo("Comp");
    g.EscreverCampo(TipoCampo::Texto, "P04", "tpComp", 2, 2, 1, componente.tpComp,
                    "Tipo do Componente");
    g.EscreverCampo(TipoCampo::Decimal2, "P05", "vComp", 1, 15, 1, componente.vComp,
                    "Valor do componente");
    g.EscreverCampo(TipoCampo::Texto, "P06", "xComp", 2, 60, 0, componente.xComp,
                    "Descrição do componente");
    g.EscreverGrupo("/Comp");
}

void EscreverPrazo(TGerador& g, const TinfPrazoItem& prazo) {
    g.EscreverGrupo("infPrazo");
    g.EscreverCampo(TipoCampo::Texto, "P13", "nParcela", 3, 3, 1, NumeroParcela(prazo.nParcela),
                    "Número da parcela");
    g.EscreverCampo(TipoCampo::Data, "P14", "dVenc", 10, 10, 1, prazo.dVenc,
                    "Data de vencimento da parcela");
    g.EscreverCampo(TipoCampo::Decimal2, "P15", "vParcela", 1, 15, 1, prazo.vParcela,
                    "Valor da parcela");
    g.EscreverGrupo("/infPrazo");
}

void EscreverInfBanc(TGerador& g, const TinfBanc& banco) {
    g.EscreverGrupo("infBanc");
    if (!Aparar(banco.codBanco).empty() || !Aparar(banco.codAgencia).empty()) {
        g.EscreverCampo(TipoCampo::Texto, "P18", "codBanco", 3, 5, 1, banco.codBanco,
                        "Número do banco");
        g.EscreverCampo(TipoCampo::Texto, "P19", "codAgencia", 1, 10, 1, banco.codAgencia,
                        "Número da agência bancária");
    }
    if (!Aparar(banco.CNPJIPEF).empty()) {
        g.EscreverCampo(TipoCampo::Texto, "P20", "CNPJIPEF", 14, 14, 1, banco.CNPJIPEF,
                        "CNPJ da instituição de pagamento eletrônico do frete");
    }
    if (!Aparar(banco.PIX).empty()) {
        g.EscreverCampo(TipoCampo::Texto, "P21", "PIX", 2, 60, 1, banco.PIX, "Chave PIX");
    }
    g.EscreverGrupo("/infBanc");
}

}  // namespace

void EscreverIdentificacaoParte(TGerador& gerador, const std::string& cnpjcpf,
                                const std::string& estrangeiro, int minimoEstrangeiro) {
    if (Aparar(cnpjcpf).empty() && !Aparar(estrangeiro).empty()) {
        gerador.EscreverCampo(TipoCampo::Texto, "P02", "idEstrangeiro", minimoEstrangeiro, 20, 1,
                              estrangeiro, "Identificador do estrangeiro");
    } else {
        gerador.EscreverCampoCNPJCPF("P02", "P02", cnpjcpf, kPaisBrasil);
    }
}

void EscreverInfPag(TGerador& gerador, const TinfPagItem& pagamento, FormaPagamento forma) {
    TGerador& g = gerador;
    g.EscreverGrupo("infPag");
    g.EscreverCampo(TipoCampo::Texto, "P01", "xNome", 2, 60, 0, pagamento.xNome,
                    "Nome do responsável");
    EscreverIdentificacaoParte(g, pagamento.CNPJCPF, pagamento.idEstrangeiro,
                               kMinimoEstrangeiroPagamento);
    for (const TCompItem& componente : pagamento.Comp) {
        EscreverComponente(g, componente);
    }
    g.EscreverCampo(TipoCampo::Decimal2, "P07", "vContrato", 1, 15, 1, pagamento.vContrato,
                    "Valor total do contrato");
    if (forma == FormaPagamento::Manifesto && pagamento.indAltoDesemp == 1) {
        g.EscreverCampo(TipoCampo::Inteiro, "P08", "indAltoDesemp", 1, 1, 1,
                        pagamento.indAltoDesemp, "Indicador de alto desempenho");
    }
    g.EscreverCampo(TipoCampo::Inteiro, "P09", "indPag", 1, 1, 1, pagamento.indPag,
                    "Indicador da forma de pagamento");
    if (pagamento.vAdiant) {
        g.EscreverCampo(TipoCampo::Decimal2, "P10", "vAdiant", 1, 15, 1, *pagamento.vAdiant,
                        "Valor do adiantamento");
    }
    if (pagamento.indAntecipaAdiant == 1) {
        g.EscreverCampo(TipoCampo::Inteiro, "P11", "indAntecipaAdiant", 1, 1, 1,
                        pagamento.indAntecipaAdiant, "Indicador de antecipação do adiantamento");
    }
    for (const TinfPrazoItem& prazo : pagamento.infPrazo) {
        EscreverPrazo(g, prazo);
    }
    if (pagamento.tpAntecip) {
        g.EscreverCampo(TipoCampo::Inteiro, "P16", "tpAntecip", 1, 1, 1, *pagamento.tpAntecip,
                        "Tipo de permissão em relação a antecipação das parcelas");
    }
    EscreverInfBanc(g, pagamento.infBanc);
    g.EscreverGrupo("/infPag");
}

}  // namespace travio
