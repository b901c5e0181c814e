#include "engine/Emissao.h"

#include <chrono>
#include <exception>
#include <optional>

#include "document/CTeW.h"
#include "document/ChaveAcesso.h"
#include "document/CodigosAutoridade.h"
#include "document/TextoUtil.h"
#include "engine/ComparacaoMDFe.h"
#include "engine/Contingencia.h"
#include "engine/DiarioEmissao.h"
#include "engine/KoraCTe.h"
#include "engine/ProcessadoMDFe.h"
#include "engine/ValidacaoPrevia.h"
#include "platform/Arquivos.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

// Far beyond what a run takes with its exchanges bounded by TimeOut.
constexpr std::chrono::minutes kEsperaMaxima{10};

int Ambiente(const TCTe& documento) {
    return documento.Ide.tpAmb == TTipoAmbiente::taProducao ? 1 : 2;
}

TDiarioEmissao DiarioDo(const TKoraCTe& motor) {
    return TDiarioEmissao(JuntarCaminho(motor.Configuracoes.Geral.PastaSalvar(), "pendentes"));
}

// The authority answered about this manifest and did not authorise it.
bool Recusado(int cStat) {
    return cStat != 0 && cStat != kAutorizado && cStat != kDuplicidade;
}

struct Assinado {
    std::string caminho;  // a file the reader loads the document from
    std::string texto;    // the signed manifest as it was sent
};

// The signed manifest of a key that this installation sent before: pending, kept signed in
// PathSalvar, or inside its processed record.
std::optional<Assinado> AssinadoDe(const TKoraCTe& motor, const TDiarioEmissao& diario,
                                   const std::string& chave, int tpAmb) {
    const TGeralConf& geral = motor.Configuracoes.Geral;
    const std::string ambiente = "<tpAmb>" + std::to_string(tpAmb) + "</tpAmb>";
    for (const std::string& caminho :
         {diario.Caminho(chave, tpAmb), JuntarCaminho(geral.PastaSalvar(), chave + "-mdfe.xml"),
          JuntarCaminho(geral.PathSalvarXML, chave + "-mdfe.xml")}) {
        if (!ArquivoExiste(caminho)) {
            continue;
        }
        std::string texto;
        try {
            texto = LerArquivo(caminho);
        } catch (const std::exception&) {
            continue;
        }
        const auto inicio = texto.find("<MDFe");
        const auto fim = texto.find("</MDFe>");
        if (inicio == std::string::npos || fim == std::string::npos || fim < inicio) {
            continue;
        }
        texto = texto.substr(inicio, fim + 7 - inicio);
        if (texto.find("<Signature") != std::string::npos &&
            texto.find("Id=\"MDFe" + chave + "\"") != std::string::npos &&
            texto.find(ambiente) != std::string::npos) {
            return Assinado{caminho, texto};
        }
    }
    return std::nullopt;
}

// Whether the authority holds the key; raises when it cannot tell.
bool AutoridadeConhece(TKoraCTe& motor, const std::string& chave) {
    TCTeConsulta& consulta = motor.Servicos.Consulta;
    consulta.ChaveMDFe = chave;
    if (consulta.Transmitir()) {
        return true;
    }
    if (consulta.cStat == kNaoConsta) {
        return false;
    }
    std::string motivo = std::to_string(consulta.cStat) + "-" + consulta.xMotivo;
    if (consulta.cStat == 0 && !consulta.MotivoSemRetorno().empty()) {
        motivo = consulta.MotivoSemRetorno();
    }
    throw Erro("Nao foi possivel saber se o MDF-e pendente " + chave +
               " foi autorizado: " + motivo);
}

// What one issue carries from step to step.
struct Contexto {
    TKoraCTe& motor;
    const TDiarioEmissao& diario;
    bool codigoSorteado;
    std::vector<std::string>& avisos;
};

std::string AvisoDeReenvio(const std::string& chave) {
    return "Aviso: enviado o MDF-e assinado por uma execucao anterior (chave " + chave + ")";
}

Erro ConteudoDiferente(const NumeroMDFe& numero, const std::string& chave,
                       const std::string& protocolo, const std::vector<std::string>& diferencas) {
    std::string lista;
    for (const std::string& d : diferencas) {
        lista += (lista.empty() ? "" : "; ") + d;
    }
    return Erro("O MDF-e " + numero.Descricao() + " ja foi autorizado com outro conteudo (chave " +
                chave + ", protocolo " + protocolo + "); difere em: " + lista);
}

bool Enviar(Contexto& c, bool retomada);

// A manifest issued in contingency near or past the end of its 168 hours says so.
void AvisarPrazo(Contexto& c, const std::string& xmlAssinado) {
    if (const auto emissao = EmissaoDoAssinado(xmlAssinado)) {
        if (auto aviso = AvisoDePrazo(*emissao)) {
            c.avisos.push_back(std::move(*aviso));
        }
    }
}

// Puts the signed manifest in place of the engine's document and sends it as it was signed.
bool Retomar(Contexto& c, const Assinado& assinado, bool avisarReenvio = true) {
    c.motor.DescartarDocumento();
    if (std::string motivo; !c.motor.CarregarDocumento(assinado.caminho, motivo)) {
        throw Erro(motivo);
    }
    Conhecimento& item = c.motor.Documento();
    item.TextoXML = assinado.texto;
    item.Manifesto.XMLAssinado = assinado.texto;
    const std::string chave = ChaveDoId(item.Manifesto.infCTe.ID);
    if (avisarReenvio) {
        c.avisos.push_back(AvisoDeReenvio(chave));
    }
    if (ChaveEmContingencia(chave)) {
        AvisarPrazo(c, assinado.texto);
    }
    return Enviar(c, true);
}

// Keeps the signed manifest before it leaves and forgets it once the authority's answer about
// it is stored or was a refusal. A refusal because another key of ours holds the number turns
// into that manifest's recovery when it is the same content.
bool Enviar(Contexto& c, bool retomada) {
    const Conhecimento& item = c.motor.Documento();
    const std::string chave = ChaveDoId(item.Manifesto.infCTe.ID);
    const int tpAmb = Ambiente(item.Manifesto);
    const NumeroMDFe numero = NumeroMDFe::DaChave(chave, tpAmb);
    c.diario.Registrar(chave, tpAmb, item.TextoXML);
    try {
        const bool autorizado = c.motor.EnviarAssinados();
        if (c.motor.FalhasAoGuardar.empty()) {
            c.diario.RemoverNumero(numero);
        }
        for (const std::string& falha : c.motor.FalhasAoGuardar) {
            // Still pending: the next run with this file stores the record.
            c.avisos.push_back(
                "Aviso: o MDF-e foi autorizado, mas o arquivo processado nao foi "
                "gravado: " +
                falha);
        }
        return autorizado;
    } catch (const std::exception&) {
        const TCTeRecepcao& recepcao = c.motor.Servicos.Recepcao;
        if (ChaveEmContingencia(chave)) {
            // Its DAMDFE is on the road: it stays until a corrected one takes its place.
            if (Recusado(recepcao.cStat)) {
                c.diario.RegistrarRecusa(chave, tpAmb,
                                         std::to_string(recepcao.cStat) + "-" + recepcao.xMotivo);
            }
        } else if (Recusado(recepcao.cStat) || recepcao.ConteudoDivergente) {
            c.diario.Remover(chave, tpAmb);
        }
        if (recepcao.cStat == kNumeroComOutraChave && !retomada) {
            const std::string outra = TextoEntre(recepcao.xMotivo, "[chMDFe:", "]");
            if (numero.DaChave(outra)) {
                if (auto assinado = AssinadoDe(c.motor, c.diario, outra, tpAmb)) {
                    const auto diferencas =
                        DiferencasDeConteudo(assinado->texto, item.TextoXML, c.codigoSorteado);
                    if (diferencas.empty()) {
                        return Retomar(c, *assinado);
                    }
                    throw ConteudoDiferente(
                        numero, outra, TextoEntre(recepcao.xMotivo, "[nProt:", "]"), diferencas);
                }
            }
        }
        throw;
    }
}

// The manifest as the caller gave it, written on a copy, unsigned: its number, and its content
// to compare with what this installation holds, without drawing the key the send would keep.
struct Rascunho {
    std::string id;
    std::string chave;
    std::string texto;
};

Rascunho Rascunhar(const TCTe& documento) {
    TCTe copia = documento;
    TCTeW escritor(copia);
    escritor.GerarDocumento();
    return {copia.infCTe.ID, ChaveDoId(copia.infCTe.ID), escritor.Gerador.ArquivoFormatoXML};
}

// The processed record of the number that an earlier run stored, when there is a whole one.
std::optional<RegistroProcessado> RegistradoDoNumero(const TKoraCTe& motor,
                                                     const NumeroMDFe& numero) {
    const std::string& pasta = motor.Configuracoes.Geral.PathSalvarXML;
    const std::string sufixo = "-mdfe.xml";
    for (const std::string& nome : ArquivosDaPasta(pasta)) {
        if (nome.size() != 44 + sufixo.size() || !nome.ends_with(sufixo) ||
            !numero.DaChave(nome.substr(0, 44))) {
            continue;
        }
        if (auto registro = LerRegistroProcessado(JuntarCaminho(pasta, nome), nome.substr(0, 44),
                                                  numero.tpAmb)) {
            return registro;
        }
    }
    return std::nullopt;
}

// The stored record is the outcome: the engine holds it as if the reception had just
// authorised it, and no request is made.
bool ResultadoArmazenado(Contexto& c, const RegistroProcessado& registro) {
    TKoraCTe& motor = c.motor;
    motor.DescartarDocumento();
    if (std::string motivo; !motor.CarregarDocumento(registro.caminho, motivo)) {
        throw Erro(motivo);
    }
    Conhecimento& item = motor.Documento();
    item.Autorizado = true;
    const TinfProt& protocolo = item.Manifesto.infProt;
    TCTeRecepcao& recepcao = motor.Servicos.Recepcao;
    recepcao.cStat = protocolo.cStat;
    recepcao.xMotivo = protocolo.xMotivo;
    recepcao.Mensagem = protocolo.xMotivo;
    recepcao.nProt = registro.nProt;
    recepcao.chMDFe = registro.chave;
    recepcao.dhRecbto = protocolo.dhRecbto;
    recepcao.digVal = protocolo.digVal;
    recepcao.nRec.clear();
    c.avisos.push_back("Aviso: o MDF-e ja estava autorizado com este conteudo (chave " +
                       registro.chave + "); resultado do registro armazenado, sem novo envio");
    return true;
}

DesfechoEmissao Desfecho(bool autorizado) {
    return autorizado ? DesfechoEmissao::Autorizado : DesfechoEmissao::NaoAutorizado;
}

bool PendenteEmContingencia(const TDiarioEmissao& diario, const NumeroMDFe& numero) {
    for (const std::string& pendente : diario.Pendentes(numero)) {
        if (ChaveEmContingencia(pendente)) {
            return true;
        }
    }
    return false;
}

// A pending manifest issued in contingency holds its number: the same content is transmitted,
// a refused one gives way to the corrected one, and any other content is refused.
std::optional<DesfechoEmissao> TomarContingencia(Contexto& c, const NumeroMDFe& numero,
                                                 const std::string& pendente,
                                                 const Rascunho& rascunho) {
    const auto assinado = AssinadoDe(c.motor, c.diario, pendente, numero.tpAmb);
    if (!assinado) {
        return std::nullopt;
    }
    if (c.diario.Recusa(pendente, numero.tpAmb)) {
        c.diario.Remover(pendente, numero.tpAmb);
        return std::nullopt;
    }
    const auto diferencas = DiferencasDeConteudo(assinado->texto, rascunho.texto, c.codigoSorteado);
    if (diferencas.empty()) {
        return Desfecho(Retomar(c, *assinado));
    }
    std::string lista;
    for (const std::string& d : diferencas) {
        lista += (lista.empty() ? "" : "; ") + d;
    }
    throw Erro("O MDF-e " + numero.Descricao() +
               " foi emitido em contingencia com outro conteudo e aguarda transmissao (chave " +
               pendente + "); difere em: " + lista);
}

}  // namespace

DesfechoEmissao EmitirDocumento(TKoraCTe& motor, std::vector<std::string>& avisos) {
    if (!motor.TemDocumento()) {
        motor.AssinarDocumento();
        return Desfecho(motor.EnviarAssinados());
    }
    TCTe& dado = motor.Documento().Manifesto;
    const bool codigoSorteado = dado.Ide.cMDF == 0;
    const int tpAmb = Ambiente(dado);
    Rascunho rascunho = Rascunhar(dado);
    const NumeroMDFe numero = NumeroMDFe::DaChave(rascunho.chave, tpAmb);
    const TDiarioEmissao diario = DiarioDo(motor);
    const TravaArquivo trava = diario.Travar(numero, kEsperaMaxima);
    auto registro = RegistradoDoNumero(motor, numero);
    if (dado.Ide.tpEmis != TTipoEmissao::teContingencia &&
        (PendenteEmContingencia(diario, numero) ||
         (registro && ChaveEmContingencia(registro->chave)))) {
        // The same file run again without the option names the manifest issued in contingency.
        dado.Ide.tpEmis = TTipoEmissao::teContingencia;
        rascunho = Rascunhar(dado);
    }
    if (!codigoSorteado) {
        // The key follows from the file alone: the outcome names it whatever happens next.
        dado.infCTe.ID = rascunho.id;
    }
    Contexto c{motor, diario, codigoSorteado, avisos};
    if (registro) {
        const auto diferencas =
            DiferencasDeConteudo(registro->mdfe, rascunho.texto, codigoSorteado);
        if (!diferencas.empty()) {
            throw ConteudoDiferente(numero, registro->chave, registro->nProt, diferencas);
        }
        // The record completes the number, as when this run stores it: a run killed between
        // storing it and forgetting its pending manifest leaves nothing for later runs.
        diario.RemoverNumero(numero);
        return Desfecho(ResultadoArmazenado(c, *registro));
    }
    // A pending manifest of the number is compared before anything is signed: recovering it
    // draws no key, and the signed file of a fixed key keeps what was sent.
    for (const std::string& pendente : diario.Pendentes(numero)) {
        if (ChaveEmContingencia(pendente)) {
            if (auto desfecho = TomarContingencia(c, numero, pendente, rascunho)) {
                return *desfecho;
            }
            continue;
        }
        const bool mesmaChave = !codigoSorteado && pendente == rascunho.chave;
        if (!mesmaChave && !AutoridadeConhece(motor, pendente)) {
            continue;
        }
        const auto assinado = AssinadoDe(motor, diario, pendente, tpAmb);
        if (!assinado) {
            continue;
        }
        const auto diferencas =
            DiferencasDeConteudo(assinado->texto, rascunho.texto, codigoSorteado);
        if (diferencas.empty()) {
            return Desfecho(Retomar(c, *assinado));
        }
        if (mesmaChave && !AutoridadeConhece(motor, pendente)) {
            // The authority never got the other content: this one takes its place.
            diario.Remover(pendente, tpAmb);
            continue;
        }
        throw ConteudoDiferente(numero, pendente, motor.Servicos.Consulta.Protocolo, diferencas);
    }
    // The draft's text is compared no more: a manifest of thousands of invoices is not held
    // twice while it is signed.
    std::string().swap(rascunho.texto);
    // Only a manifest about to be signed anew: one already authorised or pending was checked
    // when it was signed, and the authority's answer about it stands whatever the clock says.
    ValidarAntesDeAssinar(motor, avisos);
    motor.AssinarDocumento();
    motor.ValidarSeNecessario();
    if (dado.Ide.tpEmis == TTipoEmissao::teContingencia) {
        const Conhecimento& item = motor.Documento();
        diario.Registrar(ChaveDoId(item.Manifesto.infCTe.ID), tpAmb, item.TextoXML);
        AvisarPrazo(c, item.TextoXML);
        return DesfechoEmissao::EmContingencia;
    }
    return Desfecho(Enviar(c, false));
}

std::vector<PendenteContingencia> PendentesEmContingencia(const TKoraCTe& motor) {
    const TDiarioEmissao diario = DiarioDo(motor);
    std::vector<PendenteContingencia> pendentes;
    for (const auto& [chave, tpAmb] : diario.Todos()) {
        if (!ChaveEmContingencia(chave)) {
            continue;
        }
        if (auto assinado = AssinadoDe(motor, diario, chave, tpAmb)) {
            pendentes.push_back(
                {chave, tpAmb, std::move(assinado->texto), diario.Recusa(chave, tpAmb)});
        }
    }
    return pendentes;
}

bool TransmitirContingencia(TKoraCTe& motor, const std::string& chave,
                            std::vector<std::string>& avisos) {
    const TDiarioEmissao diario = DiarioDo(motor);
    for (const auto& pendente : diario.Todos()) {
        if (pendente.chave != chave || !ChaveEmContingencia(chave)) {
            continue;
        }
        const NumeroMDFe numero = NumeroMDFe::DaChave(chave, pendente.tpAmb);
        const TravaArquivo trava = diario.Travar(numero, kEsperaMaxima);
        Contexto c{motor, diario, false, avisos};
        if (auto registro = RegistradoDoNumero(motor, numero);
            registro && registro->chave == chave) {
            // A run killed after storing the record: it is the outcome.
            diario.RemoverNumero(numero);
            return ResultadoArmazenado(c, *registro);
        }
        const auto assinado = AssinadoDe(motor, diario, chave, pendente.tpAmb);
        if (!assinado || assinado->caminho != diario.Caminho(chave, pendente.tpAmb)) {
            // Another run completed it while this one waited.
            break;
        }
        return Retomar(c, *assinado, false);
    }
    throw Erro("O MDF-e de chave " + chave + " nao aguarda transmissao em contingencia");
}

}  // namespace travio
