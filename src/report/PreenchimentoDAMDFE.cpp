#include "report/PreenchimentoDAMDFE.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "document/DataHora.h"
#include "document/TextoUtil.h"
#include "document/Versao.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/CodigoBarras.h"
#include "platform/Texto.h"
#include "report/Mascaras.h"

namespace travio {
namespace {

constexpr int kUltimoVeiculo = 4;
constexpr int kUltimoValePedagio = 4;
constexpr int kUltimoCondutor = 7;
constexpr const char* kQuebra = "\r\n";

class Preenchedor {
  public:
    explicit Preenchedor(TPagina& pagina) : pagina_(pagina) {}

    void Texto(const std::string& nome, const std::string& valor) {
        if (TComponente* c = pagina_.Procurar(nome, TTipoComponente::Texto)) {
            c->Texto = valor;
        }
    }
    void Memo(const std::string& nome, const std::string& valor) {
        if (TComponente* c = pagina_.Procurar(nome, TTipoComponente::Memo)) {
            c->Texto = valor;
        }
    }
    void EsconderLinha(const std::string& nome) {
        if (TComponente* c = pagina_.Procurar(nome, TTipoComponente::Linha)) {
            c->Visivel = false;
        }
    }
    TComponente* Procurar(const std::string& nome, TTipoComponente tipo) {
        return pagina_.Procurar(nome, tipo);
    }
    bool Tem(const std::string& nome) const { return pagina_.Tem(nome); }

  private:
    TPagina& pagina_;
};

// Every occurrence of `de`, compared without case, becomes `para`.
std::string SubstituirSemCaixa(const std::string& texto, const std::string& de,
                               const std::string& para) {
    std::string maiusculo = Maiusculas(texto);
    std::string procurado = Maiusculas(de);
    std::string resultado;
    std::size_t inicio = 0;
    for (std::size_t achado = maiusculo.find(procurado); achado != std::string::npos;
         achado = maiusculo.find(procurado, inicio)) {
        resultado.append(texto, inicio, achado - inicio);
        resultado += para;
        inicio = achado + procurado.size();
    }
    resultado.append(texto, inicio);
    return resultado;
}

// The Id holds "MDFe" only in front; an alphanumeric CNPJ in the key may hold those letters too.
std::string ChaveDoDocumento(const TCTe& documento) {
    const std::string& id = documento.infCTe.ID;
    return Maiusculas(id.substr(0, 4)) == "MDFE" ? id.substr(4) : id;
}

std::string RNTRCDoVeiculo(const TVeiculoCollectionItem& veiculo, const TRodo& rodo) {
    return Aparar(veiculo.Prop.RNTRC).empty() ? rodo.RNTRC : veiculo.Prop.RNTRC;
}

std::string ZerosAte8(const std::string& texto) {
    return texto.size() >= 8 ? texto : std::string(8 - texto.size(), '0') + texto;
}

void PreencherEmitente(Preenchedor& p, const TCTe& documento, const DadosRelatorioDAMDFE& dados) {
    if (TComponente* logo = p.Procurar("bLogoMarca", TTipoComponente::Bitmap)) {
        if (ArquivoExiste(dados.LogoMarca)) {
            logo->ArquivoImagem = dados.LogoMarca;
        }
    }
    const TEmit& emit = documento.Emit;
    p.Texto("tFANTASIA", emit.xFant);
    p.Texto("tEmitCNPJ", MascaraCNPJCPF(emit.CNPJCPF));
    p.Texto("tEmitIE", emit.IE);
    p.Texto("tRAZAOSOCIAL", emit.xNome);
    const std::string& rntrc = documento.InfModal.rodo.RNTRC;
    if (rntrc.size() < 2) {
        p.Texto("tlEmitRNTRC", "");
        p.Texto("tEmitRNTRC", "");
    } else {
        p.Texto("tEmitRNTRC", rntrc);
    }
    const TEnderEmit& e = emit.EnderEmit;
    if (p.Tem("mEndereco")) {
        const std::string complemento = Aparar(e.xCpl).empty() ? "" : ", " + e.xCpl;
        p.Memo("mEndereco", e.xLgr + ", " + e.nro + complemento + kQuebra + "Bairro " + e.xBairro +
                                " CEP " + MascaraCEP(e.CEP) + " - " + e.xMun + " / " + e.UF);
        return;
    }
    p.Texto("tLogradouro", e.xLgr);
    p.Texto("tNro", e.nro);
    p.Texto("tComplemento", e.xCpl);
    p.Texto("tBairro", e.xBairro);
    p.Texto("tCEP", MascaraCEP(e.CEP));
    p.Texto("tUF", e.UF);
    p.Texto("tMunicipio", e.xMun);
    p.Texto("tFone", MascaraFone(e.fone));
}

void PreencherIdentificacao(Preenchedor& p, const TCTe& documento,
                            const ProtocoloDAMDFE& protocolo) {
    const TIde& ide = documento.Ide;
    p.Texto("tModelo", ide.modelo);
    p.Texto("tSerie", std::to_string(ide.serie));
    p.Texto("tNumero", std::to_string(ide.nMDF));
    p.Texto("tEmissao", FormatarDataHora("dd/mm/yyyy hh:nn:ss", ide.dhEmi));
    p.Texto("tUFIni", ide.UFIni);
    p.Texto("tUFFim", ide.UFFim);
    std::string chave = ChaveDoDocumento(documento);
    if (TComponente* barras = p.Procurar("bcBarras128C", TTipoComponente::CodigoBarras128)) {
        barras->Texto = chave;
    }
    p.Texto("tChave", FormatarChave(chave));
    p.Texto("tProtocolo", protocolo.nProt);
    if (TComponente* qr = p.Procurar("bqrCode", TTipoComponente::Bitmap)) {
        qr->Matriz = CodigoQR(documento.qrCodMDFe());
    }
}

void PreencherVeiculos(Preenchedor& p, const TRodo& rodo) {
    if (rodo.veicTracao.Count() > 0) {
        const TVeiculoCollectionItem& tracao = rodo.veicTracao.Items(0);
        p.Texto("tPlaca1", tracao.placa);
        p.Texto("tRENAVAM1", tracao.RENAVAM);
        p.Texto("tRNTRC1", RNTRCDoVeiculo(tracao, rodo));
    } else {
        p.Texto("tPlaca1", "");
        p.Texto("tRENAVAM1", "");
        p.Texto("tRNTRC1", "");
    }
    int numero = 2;
    for (const TVeiculoCollectionItem& reboque : rodo.veicReboque) {
        std::string n = std::to_string(numero++);
        p.Texto("tPlaca" + n, reboque.placa);
        p.Texto("tRENAVAM" + n, reboque.RENAVAM);
        p.Texto("tRNTRC" + n, ZerosAte8(RNTRCDoVeiculo(reboque, rodo)));
    }
    for (int vazio = rodo.veicReboque.Count() + 2; vazio <= kUltimoVeiculo; ++vazio) {
        std::string n = std::to_string(vazio);
        p.Texto("tPlaca" + n, "");
        p.Texto("tRENAVAM" + n, "");
        p.Texto("tRNTRC" + n, "");
        p.EsconderLinha("hlVeiculo" + n);
    }
}

void PreencherValesPedagio(Preenchedor& p, const TdispCollection& vales) {
    if (!p.Tem("tRespCNPJ1")) {
        bool tem = vales.Count() > 0;
        p.Texto("tRespCNPJ", tem ? MascaraCNPJCPF(vales.Items(0).CNPJPg) : "");
        p.Texto("tFornCNPJ", tem ? MascaraCNPJCPF(vales.Items(0).CNPJForn) : "");
        p.Texto("tNroComprov", tem ? vales.Items(0).nCompra : "");
        return;
    }
    for (int i = 0; i < vales.Count() && i < kUltimoValePedagio; ++i) {
        const TdispCollectionItem& vale = vales.Items(i);
        std::string n = std::to_string(i + 1);
        p.Texto("tRespCNPJ" + n, MascaraCNPJCPF(vale.CNPJPg));
        p.Texto("tFornCNPJ" + n, MascaraCNPJCPF(vale.CNPJForn));
        p.Texto("tNroComprov" + n, vale.nCompra);
    }
    for (int vazio = vales.Count() + 1; vazio <= kUltimoValePedagio; ++vazio) {
        std::string n = std::to_string(vazio);
        p.Texto("tRespCNPJ" + n, "");
        p.Texto("tFornCNPJ" + n, "");
        p.Texto("tNroComprov" + n, "");
        p.EsconderLinha("hlValePedagio" + n);
    }
}

void PreencherCondutores(Preenchedor& p, const TRodo& rodo) {
    int quantidade = 0;
    if (rodo.veicTracao.Count() > 0) {
        for (const TMotoristaCollectionItem& condutor : rodo.veicTracao.Items(0).condutor) {
            std::string n = std::to_string(++quantidade);
            p.Texto("tCPF" + n, MascaraCNPJCPF(condutor.CPF));
            p.Texto("tNomeCondutor" + n, condutor.xNome);
        }
    }
    for (int vazio = quantidade + 1; vazio <= kUltimoCondutor; ++vazio) {
        std::string n = std::to_string(vazio);
        p.Texto("tCPF" + n, "");
        p.Texto("tNomeCondutor" + n, "");
        p.EsconderLinha("hlCondutor" + n);
    }
}

void PreencherModalRodoviario(Preenchedor& p, const TCTe& documento) {
    const TRodo& rodo = documento.InfModal.rodo;
    std::string ciots;
    for (const TinfCIOTItem& item : rodo.infCIOT) {
        ciots += (ciots.empty() ? "" : "; ") + item.CIOT();
    }
    p.Texto("tCIOT", ciots);
    const TTot& tot = documento.Tot;
    p.Texto("tQtdCTe", std::to_string(tot.qCTe));
    p.Texto("tQtdCRT", std::to_string(tot.qCT));
    p.Texto("tQtdNFe", std::to_string(tot.qNFe));
    p.Texto("tQtdNF", std::to_string(tot.qNF));
    p.Texto("tPesoTotal", FormatarPeso(tot.qCarga));
    PreencherVeiculos(p, rodo);
    PreencherValesPedagio(p, rodo.valePed.disp);
    PreencherCondutores(p, rodo);
}

void PreencherRodape(Preenchedor& p, const TCTe& documento, const DadosRelatorioDAMDFE& dados) {
    if (TComponente* sistema = p.Procurar("tSistema", TTipoComponente::Texto)) {
        sistema->Texto =
            SubstituirSemCaixa(sistema->Texto, "<sistema>",
                               std::string("Travio ") + kVersaoPrograma + "/" + dados.Sistema);
    }
    p.Texto("tMDFeInfo", "Série/Nro do MDF-e: " + std::to_string(documento.Ide.serie) + "/" +
                             std::to_string(documento.Ide.nMDF));
}

}  // namespace

std::string MensagemAmbiente(TTipoAmbiente ambiente, int cStat, const std::string& nProtEvento) {
    bool homologacao = ambiente == TTipoAmbiente::taHomologacao;
    std::string sufixo = homologacao ? ". Amb.: Homologação!" : "";
    switch (cStat) {
        case 100:
        case 135:
            return homologacao ? "MDF-e emitido em ambiente de homologação!" : "";
        case 101:
            return "MDF-e Cancelado. Nro protocolo: " + nProtEvento + sufixo;
        case 132:
            return "MDF-e Encerrado. Nro protocolo: " + nProtEvento + sufixo;
        default:
            // The authority never authorised it: the page must not pass for a DAMDFE.
            return "SEM VALOR FISCAL";
    }
}

std::string TextoObservacoes(const TInfAdic& infAdic) {
    std::string texto = Aparar(infAdic.infCpl);
    if (!texto.empty()) {
        texto += kQuebra;
    }
    if (!infAdic.infAdFisco.empty()) {
        texto += "Informações de Interesse do Fisco: " + infAdic.infAdFisco;
    }
    return SubstituirSemCaixa(texto, "\\e", kQuebra);
}

std::string FormatarPeso(double peso) {
    auto decimos = static_cast<std::int64_t>(std::llround(peso * 10000.0));
    bool negativo = decimos < 0;
    std::uint64_t valor = static_cast<std::uint64_t>(negativo ? -decimos : decimos);
    std::string fracao = std::to_string(valor % 10000);
    fracao.insert(0, 4 - fracao.size(), '0');
    // The separators are appended while copying, not inserted: GCC 12 turns inserting into a
    // string inside a loop into a false -Wrestrict warning.
    const std::string digitos = std::to_string(valor / 10000);
    std::string texto = negativo ? "-" : "";
    for (std::size_t i = 0; i < digitos.size(); ++i) {
        if (i > 0 && (digitos.size() - i) % 3 == 0) {
            texto += '.';
        }
        texto += digitos[i];
    }
    return texto.append(",").append(fracao);
}

void PreencherRelatorio(TPagina& global, const TCTe& documento, const ProtocoloDAMDFE& protocolo,
                        const DadosRelatorioDAMDFE& dados) {
    Preenchedor p(global);
    // Issued in contingency and not yet transmitted: the page travels with the truck as the
    // manifest's DAMDFE, marked so across the page and in place of the protocol.
    const bool emContingencia = documento.Ide.tpEmis == TTipoEmissao::teContingencia &&
                                protocolo.cStat == 0 && protocolo.nProt.empty();
    const std::string marcaContingencia = documento.Ide.tpAmb == TTipoAmbiente::taHomologacao
                                              ? "EMITIDO EM CONTINGÊNCIA - Amb.: Homologação"
                                              : "EMITIDO EM CONTINGÊNCIA";
    p.Texto("tMensHomologacao",
            emContingencia
                ? marcaContingencia
                : MensagemAmbiente(documento.Ide.tpAmb, protocolo.cStat, protocolo.nProtEvento));
    p.Texto("tCanhotoNMDF", std::to_string(documento.Ide.nMDF));
    p.Texto("tCanhotoSerie", std::to_string(documento.Ide.serie));
    PreencherEmitente(p, documento, dados);
    PreencherIdentificacao(p, documento, protocolo);
    if (emContingencia) {
        p.Texto("tProtocolo", "EMITIDO EM CONTINGÊNCIA");
    }
    PreencherModalRodoviario(p, documento);
    p.Memo("mObservacoes", TextoObservacoes(documento.InfAdic));
    PreencherRodape(p, documento, dados);
}

}  // namespace travio
