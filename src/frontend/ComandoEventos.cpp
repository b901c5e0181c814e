#include "frontend/ComandoEventos.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "document/ChaveAcesso.h"
#include "document/CodigosAutoridade.h"
#include "document/DataHora.h"
#include "document/Enumeracoes.h"
#include "document/TextoUtil.h"
#include "email/Email.h"
#include "engine/KoraCTe.h"
#include "engine/ProcessadoMDFe.h"
#include "frontend/ArgumentosEvento.h"
#include "frontend/ComandoConsultas.h"
#include "frontend/ComandoGerarDamdfe.h"
#include "frontend/EmailDaExecucao.h"
#include "frontend/EnvioEvento.h"
#include "frontend/ProtocoloDoMDFe.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/Console.h"
#include "platform/Erro.h"
#include "platform/Texto.h"
#include "report/DAMDFE.h"
#include "webservices/DocumentoEvento.h"
#include "webservices/Evento.h"
#include "webservices/EventosConsulta.h"

namespace travio {
namespace {

std::optional<std::int64_t> Inteiro64(const std::string& texto) {
    std::int64_t valor = 0;
    const char* fim = texto.data() + texto.size();
    const auto [ate, erro] = std::from_chars(texto.data(), fim, valor);
    if (texto.empty() || erro != std::errc() || ate != fim) {
        return std::nullopt;
    }
    return valor;
}

std::int64_t ProtocoloInformado(const std::string& texto) {
    const auto protocolo = Inteiro64(Aparar(texto));
    if (!protocolo) {
        throw Erro("Protocolo informado incorretamente: " + texto);
    }
    return *protocolo;
}

// `nome` says which argument or value it is: the text alone may be empty.
int InteiroInformado(const std::string& texto, const std::string& nome) {
    const auto valor = TextoParaInteiro(Aparar(texto));
    if (!valor) {
        throw ErroConversao(nome + ": '" + texto + "' não é um valor inteiro válido");
    }
    return *valor;
}

// The short date of a Brazilian desktop: day/month/year, a two-digit year meaning this century.
std::optional<TDateTime> DataInformada(const std::string& texto) {
    const std::string data = Aparar(texto);
    const auto primeira = data.find('/');
    const auto segunda = primeira == std::string::npos ? primeira : data.find('/', primeira + 1);
    if (segunda == std::string::npos) {
        return std::nullopt;
    }
    const auto dia = Inteiro64(data.substr(0, primeira));
    const auto mes = Inteiro64(data.substr(primeira + 1, segunda - primeira - 1));
    const std::string textoAno = data.substr(segunda + 1);
    auto ano = Inteiro64(textoAno);
    if (!dia || !mes || !ano || (textoAno.size() != 2 && textoAno.size() != 4) || *dia > 31 ||
        *mes > 12) {
        return std::nullopt;
    }
    if (textoAno.size() == 2) {
        *ano += 2000;
    }
    return TryEncodeDateTime(static_cast<int>(*ano), static_cast<int>(*mes),
                             static_cast<int>(*dia));
}

TDateTime DataDeEncerramento(const std::string& texto) {
    const auto data = DataInformada(texto);
    if (!data) {
        throw Erro("Data de Encerramento informada incorretamente: " + texto);
    }
    return *data;
}

// The key names files and goes to the authority as it is: only the 44 digits of a key may.
void ExigirChave(const std::string& chave) {
    if (!TemFormatoDeChave(chave)) {
        throw Erro("Chave de acesso informada incorretamente: " + chave);
    }
}

std::string NumeroDaChave(const std::string& chave) {
    const auto numero = Inteiro64(chave.substr(25, 9));
    return numero ? std::to_string(*numero) : std::string();
}

std::string CaminhoXmlArmazenado(const TKoraCTe& motor, const std::string& chave,
                                 const std::string& caminhoXml) {
    const std::string caminho =
        caminhoXml.empty()
            ? JuntarCaminho(motor.Configuracoes.Geral.PathSalvarXML, NomeProcessado(chave))
            : caminhoXml;
    return ArquivoExiste(caminho) ? caminho : std::string();
}

// The DAMDFE of the stored manifest again, now with the cancellation banner. What fails here
// leaves the registered cancellation as it is.
void GerarDamdfeCancelado(Execucao& execucao, const std::string& caminhoXml,
                          std::int64_t protocoloMDFe, std::int64_t protocoloEvento) {
    TKoraCTe& motor = *execucao.motor;
    motor.DescartarDocumento();
    try {
        std::string motivo;
        if (!motor.CarregarDocumento(caminhoXml, motivo)) {
            motor.DescartarDocumento();
            return;
        }
        Conhecimento& documento = motor.Documento();
        ProtocoloDAMDFE protocolo;
        protocolo.cStat = kCancelado;
        protocolo.nProt =
            std::to_string(protocoloMDFe) + " " +
            FormatarDataHora("dd/mm/yyyy hh:nn:ss", documento.Manifesto.infProt.dhRecbto);
        protocolo.nProtEvento = std::to_string(protocoloEvento);
        GerarDAMDFE(documento.Manifesto, protocolo, ConfiguracaoDoRelatorio(execucao));
        documento.Autorizado = true;
        AbrirPDF(documento.Manifesto, motor.Configuracoes.Geral.PathSalvarPDF,
                 motor.Configuracoes.Geral.AbrirPDFAuto, true, documento.Autorizado);
    } catch (const std::exception&) {
    }
}

std::string TextoDoAviso(const Execucao& execucao, const std::string& chave,
                         const std::string& numero, const std::string& justificativa,
                         std::int64_t protocoloEvento) {
    return "CANCELAMENTO de MDF-e\r\n"
           "=====================\r\n"
           "CNPJ Emitente: \t" +
           chave.substr(6, 14) + "\r\nRazao Social:  \t" +
           execucao.configuracao.Emitente.RazaoSocial + "\r\nChave MDF-e:   \t" + chave +
           "\r\nSerie MDF-e:   \t" + chave.substr(22, 3) + "\r\nNumero MDF-e:  \t" + numero +
           "\r\nJustificativa: \t" + justificativa + "\r\nNro Protocolo: \t" +
           std::to_string(protocoloEvento);
}

void AvisarCancelamento(Execucao& execucao, const std::string& chave,
                        const std::string& justificativa, const std::string& destinatarios,
                        const std::string& arquivoEvento, std::int64_t protocoloEvento) {
    if (execucao.configuracao.Email.Destinatarios.empty() && destinatarios.empty()) {
        return;
    }
    TKoraCTe& motor = *execucao.motor;
    const std::string numero = NumeroDaChave(chave);
    // Without the stored manifest the number of the key still names it in the message.
    TCTe semDocumento;
    semDocumento.Ide.nMDF = TextoParaInteiro(numero).value_or(0);
    const TCTe& documento = motor.TemDocumento() ? motor.Documento().Manifesto : semDocumento;
    const std::string pdf = JuntarCaminho(motor.Configuracoes.Geral.PathSalvarPDF, chave + ".pdf");
    const std::string anexos = arquivoEvento.empty() ? pdf : arquivoEvento + ";" + pdf;
    ContextoEmail contexto = ContextoEmailDaExecucao(execucao);
    EnviarEmailCancelamento(documento, destinatarios, "Cancelamento de MDF-e nro " + numero, anexos,
                            TextoDoAviso(execucao, chave, numero, justificativa, protocoloEvento),
                            contexto);
}

struct Cancelamento {
    std::string chave;
    std::string justificativa;
    std::string destinatarios;
    std::string caminhoXml;
    std::int64_t protocoloMDFe = 0;
};

// What follows a registered cancellation: its record, the DAMDFE with the banner, the notice.
void ConcluirCancelamento(Execucao& execucao, const U_Evento::TEvento& evento,
                          const Cancelamento& c, std::int64_t protocoloEvento,
                          const std::string& registro) {
    const std::string arquivoEvento =
        registro.empty()
            ? std::string()
            : GuardarEvento(execucao, evento, protocoloEvento, "-eventoCan.xml", registro);
    if (const std::string xml = CaminhoXmlArmazenado(*execucao.motor, c.chave, c.caminhoXml);
        !xml.empty()) {
        GerarDamdfeCancelado(execucao, xml, c.protocoloMDFe, protocoloEvento);
    }
    try {
        AvisarCancelamento(execucao, c.chave, c.justificativa, c.destinatarios, arquivoEvento,
                           protocoloEvento);
    } catch (const std::exception& e) {
        Avisar(execucao, e);
    }
}

// The registration of an event whose answer was lost, as the consultation lists it. Nothing
// when it is not there or this installation already stored its record.
std::optional<std::pair<std::int64_t, std::string>> EventoNaoGuardado(
    const TCTeConsulta& consulta, const U_Evento::TEvento& evento, const std::string& tipo,
    const std::string& sufixo) {
    const auto registrado = EventoRegistrado(consulta.RetornoXML, tipo);
    const auto protocolo = registrado ? Inteiro64(registrado->nProt) : std::nullopt;
    if (!protocolo || *protocolo <= 0 ||
        ArquivoExiste(ArquivoDoEvento(evento, *protocolo, sufixo))) {
        return std::nullopt;
    }
    return std::make_pair(*protocolo, registrado->registro);
}

// What the authority says of the manifest when it refused the cancellation. A cancellation
// registered by an earlier attempt whose answer was lost is concluded as the first run would.
void ExplicarCancelamentoRecusado(Execucao& execucao, const U_Evento::TEvento& evento,
                                  const Cancelamento& c, std::string& resultado,
                                  std::int64_t& protocolo) {
    TKoraCTe& motor = *execucao.motor;
    ConsultarMDFe(motor, c.chave);
    const TCTeConsulta& consulta = motor.Servicos.Consulta;
    const bool cancelado =
        consulta.cStat == kCancelado ||
        EventoRegistrado(consulta.RetornoXML, kEventoCancelamento).has_value() ||
        (consulta.cStat == kEventoRegistrado && consulta.tpEvento == kEventoCancelamento);
    if (cancelado) {
        resultado = "135-MDF-e jah encontrava-se cancelado";
        if (const auto perdido =
                EventoNaoGuardado(consulta, evento, kEventoCancelamento, "-eventoCan.xml")) {
            protocolo = perdido->first;
            ConcluirCancelamento(execucao, evento, c, perdido->first, perdido->second);
        }
    } else if (consulta.cStat == kEncerrado ||
               EventoRegistrado(consulta.RetornoXML, kEventoEncerramento).has_value() ||
               (consulta.cStat == kEventoRegistrado && consulta.tpEvento == kEventoEncerramento)) {
        resultado = "132-MDF-e jah encontra-se encerrado";
    }
}

constexpr int kUltimaTentativa = 15;

}  // namespace

void CancelarMDFe(Execucao& execucao, const std::string& chave, const std::string& justificativa,
                  const std::string& destinatarios, std::string& resultado, std::int64_t& protocolo,
                  int tentativa, const std::string& caminhoXml) {
    resultado.clear();
    const std::int64_t protocoloMDFe = protocolo;
    // Until the authority registers the event there is no protocol to report: a failure at any
    // step must not show the manifest's own protocol where the caller looks for the event's.
    protocolo = 0;
    ExigirChave(chave);
    TKoraCTe& motor = *execucao.motor;
    auto evento = NovoEvento(motor, kTipoCancelamento);
    U_Evento::TInfEvento& inf = evento->InfEvento;
    inf.cOrgao = InteiroInformado(chave.substr(0, 2), "Codigo da UF da chave de acesso");
    const std::string autor = chave.substr(6, 14);
    inf.DefinirCNPJ(autor.rfind("000", 0) == 0 && TextoNumerico(autor) ? autor.substr(3, 11)
                                                                       : autor);
    inf.chMDFe = chave;
    inf.nSeqEvento = tentativa;
    inf.Cancelamento().xJust = justificativa;
    inf.Cancelamento().nProt = protocoloMDFe;
    TEventoCancelamento& chamada = EnviarEvento<TEventoCancelamento>(motor, *evento);
    try {
        motor.Servicos.Consulta.ChaveMDFe = chave;
        const TEventoRetorno& retorno = *chamada.Retorno;
        resultado = std::to_string(retorno.cStat) + "-" + retorno.xMotivo;
        const Cancelamento c{chave, justificativa, destinatarios, caminhoXml, protocoloMDFe};
        if (retorno.cStat == kEventoRegistrado) {
            protocolo = retorno.nProt;
            ConcluirCancelamento(execucao, *evento, c, retorno.nProt,
                                 chamada.MontarProcEvento(chamada.XMLEvento, chamada.RetornoXML));
        } else if (retorno.cStat == kPrazoCancelamentoEsgotado) {
            // Too late to cancel: the authority's reason is the outcome.
        } else if (retorno.cStat == kEventoDuplicado) {
            // The sequence number is taken: the next one is a new event. This call is not used
            // again, as the next attempt replaces it.
            if (tentativa < kUltimaTentativa) {
                protocolo = protocoloMDFe;
                CancelarMDFe(execucao, chave, justificativa, destinatarios, resultado, protocolo,
                             tentativa + 1, caminhoXml);
            }
        } else {
            ExplicarCancelamentoRecusado(execucao, *evento, c, resultado, protocolo);
        }
    } catch (const std::exception& e) {
        resultado = e.what();
        throw;
    }
}

void EncerrarMDFe(Execucao& execucao, const std::string& chave, const std::string& textoProtocolo,
                  const std::string& textoData, std::string& resultado, std::int64_t& protocolo,
                  const std::string& codigoMunicipio, const std::string& codigoUF,
                  bool porTerceiro) {
    resultado.clear();
    protocolo = 0;
    ExigirChave(chave);
    TKoraCTe& motor = *execucao.motor;
    const std::string& codCidade = execucao.configuracao.Emitente.CodCidade;
    const auto orgao =
        TextoParaInteiro(codCidade.substr(0, std::min<std::size_t>(2, codCidade.size())));
    if (codCidade.size() < 2 || !orgao || !TextoNumerico(codCidade.substr(0, 2))) {
        resultado =
            "ERR: Codigo da cidade do emitente informada incorretamente no ini: " + codCidade;
        return;
    }
    // The authority of the key's state registers the event; another one would only refuse it.
    if (codCidade.substr(0, 2) != chave.substr(0, 2)) {
        resultado = "ERR: Codigo da cidade do emitente no ini (" + codCidade +
                    ") eh de outro estado que o da chave do MDF-e (" + chave.substr(0, 2) + ")";
        return;
    }
    auto evento = NovoEvento(motor, kTipoEncerramento);
    U_Evento::TInfEvento& inf = evento->InfEvento;
    inf.cOrgao = *orgao;
    inf.DefinirCNPJ(execucao.configuracao.Emitente.CNPJ);
    inf.chMDFe = chave;
    inf.nSeqEvento = 1;
    U_Evento::TEncerramento& detalhe = inf.Encerramento();
    detalhe.nProt = ProtocoloInformado(textoProtocolo);
    detalhe.dtEnc = DataDeEncerramento(textoData);
    detalhe.cUF = InteiroInformado(codigoUF, "Codigo da UF de encerramento (argumento 5)");
    detalhe.cMun =
        InteiroInformado(codigoMunicipio, "Codigo do municipio de encerramento (argumento 6)");
    detalhe.indEncPorTerceiro = porTerceiro;
    TEventoEncerramento& chamada = EnviarEvento<TEventoEncerramento>(motor, *evento);
    try {
        motor.Servicos.Consulta.ChaveMDFe = chave;
        const TEventoRetorno& retorno = *chamada.Retorno;
        resultado = std::to_string(retorno.cStat) + "-" + retorno.xMotivo;
        if (retorno.cStat == kEventoRegistrado) {
            protocolo = retorno.nProt;
            GuardarEvento(execucao, *evento, retorno.nProt, "-eventoEnc.xml",
                          chamada.MontarProcEvento(chamada.XMLEvento, chamada.RetornoXML));
            return;
        }
        ConsultarMDFe(motor, chave);
        const TCTeConsulta& consulta = motor.Servicos.Consulta;
        const int situacao = consulta.cStat;
        if (situacao == kEncerrado || EventoRegistrado(consulta.RetornoXML, kEventoEncerramento)) {
            resultado = "132-MDF-e jah encontrava-se encerrado";
            protocolo = retorno.nProt;
            // A close registered by an earlier attempt whose answer was lost.
            if (const auto perdido =
                    EventoNaoGuardado(consulta, *evento, kEventoEncerramento, "-eventoEnc.xml")) {
                protocolo = perdido->first;
                if (!perdido->second.empty()) {
                    GuardarEvento(execucao, *evento, perdido->first, "-eventoEnc.xml",
                                  perdido->second);
                }
            }
        } else if (situacao == kCancelado) {
            resultado = "101-MDF-e encontra-se cancelado";
            protocolo = retorno.nProt;
        }
    } catch (const std::exception& e) {
        resultado = e.what();
        throw;
    }
}

namespace {

// /CANCELAR takes its recipients as argument 5; an option word there is no recipient.
std::string DestinatariosDoCancelamento(const Argumentos& argumentos) {
    const std::string destinatarios = argumentos.Posicao(5);
    return destinatarios.rfind('-', 0) == 0 ? std::string() : destinatarios;
}

// The municipality must lie in the state given; codes that are no numbers are told by the
// conversion that names their argument.
void ExigirMunicipioDoEncerramento(const std::string& municipio, const std::string& uf) {
    const bool numeros = !Aparar(municipio).empty() && !Aparar(uf).empty() &&
                         TextoNumerico(Aparar(municipio)) && TextoNumerico(Aparar(uf));
    if (numeros) {
        ExigirMunicipioDaUF(municipio, uf);
    }
}

}  // namespace

void ExecutarCancelar(Execucao& execucao) {
    const Argumentos& argumentos = execucao.argumentos;
    const std::string chave = argumentos.Posicao(2);
    const std::optional<std::int64_t> informado = ProtocoloDoArgumento(argumentos.Posicao(3));
    ExigirChaveValida(chave);
    ExigirJustificativa(argumentos.Posicao(4));
    std::int64_t protocolo = 0;
    std::string resultado;
    try {
        protocolo = ProtocoloDoMDFe(*execucao.motor, chave, informado);
        CancelarMDFe(execucao, chave, argumentos.Posicao(4),
                     DestinatariosDoCancelamento(argumentos), resultado, protocolo, 1, "");
    } catch (const std::exception& e) {
        resultado = e.what();
    }
    GravarDesfechoEvento(execucao, "CANCELAR", chave, resultado, protocolo);
}

void ExecutarEncerrar(Execucao& execucao) {
    const Argumentos& argumentos = execucao.argumentos;
    const std::string chave = argumentos.Posicao(2);
    const std::optional<std::int64_t> informado = ProtocoloDoArgumento(argumentos.Posicao(3));
    const TDateTime data = DataDeEncerramento(argumentos.Posicao(4));
    ExigirChaveValida(chave);
    ExigirMunicipioDoEncerramento(argumentos.Posicao(6), argumentos.Posicao(5));
    ExigirDataDeEncerramento(data, execucao.motor->Configuracoes.Geral.AgoraNoFuso(),
                             EmissaoArmazenada(*execucao.motor, chave));
    std::int64_t protocolo = 0;
    std::string resultado;
    try {
        const std::string textoProtocolo =
            std::to_string(ProtocoloDoMDFe(*execucao.motor, chave, informado));
        EncerrarMDFe(execucao, chave, textoProtocolo, argumentos.Posicao(4), resultado, protocolo,
                     argumentos.Posicao(6), argumentos.Posicao(5),
                     TemOpcao(argumentos, "-TERCEIRO"));
    } catch (const std::exception& e) {
        resultado = e.what();
    }
    GravarDesfechoEvento(execucao, "ENCERRAR", chave, resultado, protocolo);
}

}  // namespace travio
