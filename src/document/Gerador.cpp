#include "document/Gerador.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "document/TextoUtil.h"
#include "document/Validacoes.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Texto.h"

namespace travio {
namespace {

constexpr std::string_view kNenhumValor = "Nenhum valor informado";
constexpr std::string_view kFormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

const std::string& MensagemMenor() {
    static const std::string mensagem = "Tamanho menor que o mínimo permitido";
    return mensagem;
}

const std::string& MensagemMaior() {
    static const std::string mensagem = "Tamanho maior que o máximo permitido";
    return mensagem;
}

const std::string& MensagemInvalido() {
    static const std::string mensagem = "Conteúdo inválido";
    return mensagem;
}

// Shortest text that reads back as the same number; to_chars never looks at the locale.
std::string TextoDouble(double valor, std::chars_format formato = std::chars_format::general) {
    char buffer[512];  // room for any double in fixed notation
    const auto [fim, erro] = std::to_chars(buffer, buffer + sizeof buffer, valor, formato);
    return erro == std::errc() ? std::string(buffer, fim) : std::string("0");
}

// Rounds a plain decimal text ("-23.5", "1234.005") half away from zero to the given number of
// decimals and writes exactly that many, with ".".
std::string ArredondarTexto(std::string_view texto, int casas) {
    const bool negativo = !texto.empty() && texto.front() == '-';
    if (negativo) {
        texto.remove_prefix(1);
    }
    const std::size_t ponto = texto.find('.');
    std::string digitos(texto.substr(0, ponto));
    std::string fracao(ponto == std::string_view::npos ? std::string_view()
                                                       : texto.substr(ponto + 1));
    const auto n = static_cast<std::size_t>(casas);
    const bool subir = fracao.size() > n && fracao[n] >= '5';
    fracao.resize(n, '0');
    digitos += fracao;
    if (subir) {
        std::size_t i = digitos.size();
        while (i > 0 && digitos[i - 1] == '9') {
            digitos[--i] = '0';
        }
        if (i == 0) {
            digitos.insert(0, 1, '1');
        } else {
            ++digitos[i - 1];
        }
    }
    if (digitos.size() <= n) {
        digitos.insert(0, n + 1 - digitos.size(), '0');
    }
    const bool zero = digitos.find_first_not_of('0') == std::string::npos;
    std::string resultado = negativo && !zero ? "-" : "";
    resultado += digitos.substr(0, digitos.size() - n);
    if (n > 0) {
        resultado += '.';
        resultado += digitos.substr(digitos.size() - n);
    }
    return resultado;
}

[[noreturn]] void ErroDeConversao(const TValorCampo& valor, std::string_view tag) {
    throw ErroConversao("Erro ao converter valor " + valor.ComoTexto() + " da tag " +
                        std::string(tag));
}

std::int64_t ComoInteiro(const TValorCampo& valor, std::string_view tag) {
    const auto& v = valor.Valor();
    if (const auto* numero = std::get_if<std::int64_t>(&v)) {
        return *numero;
    }
    if (const auto* texto = std::get_if<std::string_view>(&v)) {
        if (const std::optional<std::int32_t> numero = TextoParaInteiro(Aparar(*texto))) {
            return *numero;
        }
    } else if (const auto* real = std::get_if<double>(&v)) {
        if (std::isfinite(*real) && *real == std::trunc(*real) && std::fabs(*real) < 9.0e18) {
            return static_cast<std::int64_t>(*real);
        }
    } else if (const auto* dinheiro = std::get_if<Currency>(&v)) {
        if (dinheiro->ValorInterno() % 10000 == 0) {
            return dinheiro->ValorInterno() / 10000;
        }
    }
    ErroDeConversao(valor, tag);
}

TDateTime ComoDataHora(const TValorCampo& valor, std::string_view tag) {
    const auto& v = valor.Valor();
    if (const auto* dataHora = std::get_if<TDateTime>(&v)) {
        return *dataHora;
    }
    if (const auto* real = std::get_if<double>(&v)) {
        return TDateTime{*real};
    }
    if (const auto* numero = std::get_if<std::int64_t>(&v)) {
        return TDateTime{static_cast<double>(*numero)};
    }
    ErroDeConversao(valor, tag);
}

bool ValorZero(const TValorCampo& valor) {
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>) {
                return Aparar(v).empty();
            } else if constexpr (std::is_same_v<T, TDateTime>) {
                return v.valor == 0.0;
            } else if constexpr (std::is_same_v<T, Currency>) {
                return v.ValorInterno() == 0;
            } else {
                return v == 0;
            }
        },
        valor.Valor());
}

std::string FormatarDecimal(const TValorCampo& valor, int casas, bool suprimirDecimais,
                            std::string_view tag) {
    const auto& v = valor.Valor();
    if (const auto* dinheiro = std::get_if<Currency>(&v)) {
        const bool inteiro = dinheiro->ValorInterno() % 10000 == 0;
        return dinheiro->ParaTexto(suprimirDecimais && inteiro ? 0 : casas);
    }
    double numero = 0.0;
    if (const auto* real = std::get_if<double>(&v)) {
        numero = *real;
    } else if (const auto* inteiro = std::get_if<std::int64_t>(&v)) {
        numero = static_cast<double>(*inteiro);
    } else if (const auto* dataHora = std::get_if<TDateTime>(&v)) {
        numero = dataHora->valor;
    } else {
        const std::string texto = Aparar(std::get<std::string_view>(v));
        const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), numero);
        if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size()) {
            ErroDeConversao(valor, tag);
        }
    }
    if (!std::isfinite(numero)) {
        ErroDeConversao(valor, tag);
    }
    const bool inteiro = numero == std::trunc(numero);
    return ArredondarTexto(TextoDouble(numero, std::chars_format::fixed),
                           suprimirDecimais && inteiro ? 0 : casas);
}

int CasasDecimais(TipoCampo tipo) {
    switch (tipo) {
        case TipoCampo::Decimal2:
            return 2;
        case TipoCampo::Decimal3:
            return 3;
        case TipoCampo::Decimal4:
            return 4;
        case TipoCampo::Decimal6:
            return 6;
        default:
            return -1;
    }
}

// Zero-filled on the left to the width, after any sign. A longer number is never cut: cutting
// would turn a wrong code into another, valid-looking one; whole, it raises the length alert and
// fails the schema.
void CompletarLargura(std::string& texto, std::size_t largura) {
    if (texto.size() < largura) {
        const std::size_t inicio = !texto.empty() && texto.front() == '-' ? 1 : 0;
        texto.insert(inicio, largura - texto.size(), '0');
    }
}

}  // namespace

std::string TValorCampo::ComoTexto() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>) {
                return std::string(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return TextoDouble(v);
            } else if constexpr (std::is_same_v<T, Currency>) {
                std::string texto = v.ParaTexto(4);
                texto.erase(texto.find_last_not_of('0') + 1);
                if (texto.back() == '.') {
                    texto.pop_back();
                }
                return texto;
            } else {
                try {
                    return v.valor == std::trunc(v.valor) ? DataBR(v) : DataHoraBR(v);
                } catch (const ErroConversao&) {
                    return TextoDouble(v.valor);
                }
            }
        },
        valor_);
}

void TGerador::EscreverGrupo(std::string_view grupo, std::string_view id) {
    IDNivel = Maiusculas(id);
    AtualizarTagNivel(grupo);
    EscreverLinha("<", grupo, ">");
}

void TGerador::AtualizarTagNivel(std::string_view grupo) {
    if (!IgnorarTagNivel.empty() && TagEmLista(grupo, IgnorarTagNivel)) {
        return;
    }
    if (grupo.empty() || grupo.front() != '/') {
        tagNivel_ += '<';
        tagNivel_ += grupo;
        tagNivel_ += '>';
        return;
    }
    // Closing ends the innermost open group of that name, also one opened with attributes:
    // otherwise the path of a later alert would name a group it does not sit in.
    const std::string nome = "<" + std::string(grupo.substr(1));
    for (std::size_t p = tagNivel_.rfind(nome); p != std::string::npos;
         p = p == 0 ? std::string::npos : tagNivel_.rfind(nome, p - 1)) {
        const std::size_t depois = p + nome.size();
        if (depois < tagNivel_.size() && (tagNivel_[depois] == '>' || tagNivel_[depois] == ' ')) {
            const std::size_t fim = tagNivel_.find('>', depois);
            tagNivel_.erase(p, fim == std::string::npos ? std::string::npos : fim + 1 - p);
            return;
        }
    }
}

void TGerador::EscreverLinha(std::string_view inicio, std::string_view meio, std::string_view fim) {
    ArquivoFormatoXML.append(inicio);
    ArquivoFormatoXML.append(meio);
    ArquivoFormatoXML.append(fim);
}

void TGerador::EscreverCampo(TipoCampo tipo, std::string_view id, std::string_view tag, int minimo,
                             int maximo, int ocorrencia, const TValorCampo& valor,
                             std::string_view descricao, std::string_view sufixo) {
    const std::string idCampo = Aparar(id);
    const std::string tagCampo = Aparar(tag);
    std::string conteudo;
    bool vazio = false;
    switch (tipo) {
        case TipoCampo::Texto:
            conteudo = Aparar(valor.ComoTexto());
            vazio = conteudo.empty();
            break;
        case TipoCampo::Inteiro: {
            const bool semTexto = Aparar(valor.ComoTexto()).empty();
            vazio = semTexto && ocorrencia == 0;
            if (!semTexto) {
                conteudo = std::to_string(ComoInteiro(valor, tagCampo));
            }
            if (minimo == maximo) {
                CompletarLargura(conteudo, static_cast<std::size_t>(maximo > 0 ? maximo : 0));
            }
            break;
        }
        case TipoCampo::Data:
        case TipoCampo::DataHora: {
            const TDateTime dataHora = ComoDataHora(valor, tagCampo);
            vazio = std::trunc(dataHora.valor) == 0.0;
            conteudo = tipo == TipoCampo::Data ? DataXML(dataHora) : DataHoraXML(dataHora);
            if (tipo == TipoCampo::DataHora) {
                conteudo += sufixo;
            }
            break;
        }
        case TipoCampo::Hora:
            conteudo = HoraXML(ComoDataHora(valor, tagCampo));
            break;
        case TipoCampo::Digitos: {
            const std::string bruto = valor.ComoTexto();
            conteudo = Aparar(bruto);
            if (!TextoNumerico(conteudo)) {
                RegistrarAlerta(idCampo, tagCampo, descricao, MensagemInvalido());
            }
            vazio = bruto.empty();
            break;
        }
        case TipoCampo::Decimal2:
        case TipoCampo::Decimal3:
        case TipoCampo::Decimal4:
        case TipoCampo::Decimal6:
            conteudo = FormatarDecimal(valor, CasasDecimais(tipo), false, tagCampo);
            vazio = ValorZero(valor) && ocorrencia == 0;
            break;
        case TipoCampo::Inteiro64:
            break;
    }

    // Escapes do not count: lengths are those of the layout's values. Nor does a date-time's zone
    // offset: the limits are those of the date and time, which every offset would exceed.
    std::size_t medido = Utf8ParaAnsi(conteudo).size();
    if (tipo == TipoCampo::DataHora) {
        medido -= sufixo.size();
    }
    const auto tamanho = static_cast<long long>(medido);
    std::string alerta;
    if (ocorrencia == 1 && vazio && minimo > 0) {
        alerta = kNenhumValor;
    }
    if (tamanho < minimo && alerta.empty() && tamanho > 1) {
        alerta = MensagemMenor();
    }
    if (tamanho > maximo) {
        alerta = MensagemMaior();
    }
    if (!alerta.empty() && alerta.find(kNenhumValor) == std::string::npos && !vazio) {
        alerta += " [" + valor.ComoTexto() + "]";
    }
    RegistrarAlerta(idCampo, tagCampo, descricao, alerta);

    if (ocorrencia == 1 && vazio) {
        if (Opcoes.TagVaziaNoFormatoResumido) {
            EscreverLinha("<", tagCampo, "/>");
        } else {
            EscreverLinha("<" + tagCampo + ">", "", "</" + tagCampo + ">");
        }
    } else if (!vazio) {
        EscreverLinha("<" + tagCampo + ">", LimparTextoXML(true, conteudo), "</" + tagCampo + ">");
    }
}

void TGerador::EscreverCampoCNPJCPF(std::string_view idCNPJ, std::string_view idCPF,
                                    std::string_view valor, int codigoPais) {
    if (codigoPais != 1058) {
        EscreverCampo(TipoCampo::Texto, idCNPJ, "CNPJ", 0, 0, 1, "");
        return;
    }
    const std::string caracteres = CaracteresDoCNPJCPF(valor);
    const bool soDigitos = TextoNumerico(caracteres);
    const std::string digitos = soDigitos ? caracteres : std::string();
    if (soDigitos && digitos.size() == 11) {
        EscreverCampo(TipoCampo::Digitos, idCPF, "CPF", 11, 11, 1, digitos);
        if (!CPFValido(digitos)) {
            RegistrarAlerta(idCPF, "CPF", "CPF", MensagemInvalido());
        }
    } else if (soDigitos && digitos.size() == 14) {
        EscreverCampo(TipoCampo::Digitos, idCNPJ, "CNPJ", 14, 14, 1, digitos);
        if (!CNPJValido(digitos)) {
            RegistrarAlerta(idCNPJ, "CNPJ", "CNPJ", MensagemInvalido());
        }
    } else if (caracteres.size() == 14) {
        // The alphanumeric CNPJ: letters in its first twelve places.
        EscreverCampo(TipoCampo::Texto, idCNPJ, "CNPJ", 14, 14, 1, caracteres);
        if (!TemFormatoDeCNPJ(caracteres) || !CNPJValido(caracteres)) {
            RegistrarAlerta(idCNPJ, "CNPJ", "CNPJ", MensagemInvalido());
        }
    } else {
        RegistrarAlerta(std::string(idCNPJ) + "-" + std::string(idCPF), "CNPJ-CPF", "CNPJ/CPF",
                        kNenhumValor);
    }
}

void TGerador::RegistrarAlerta(std::string_view id, std::string_view tag,
                               std::string_view descricao, std::string_view mensagem) {
    if (Aparar(mensagem).empty()) {
        return;
    }
    std::string linha = Substituir(kFormatoAlerta, "%TAGNIVEL%", tagNivel_);
    linha = Substituir(linha, "%TAG%", tag);
    linha = Substituir(linha, "%ID%", id);
    linha = Substituir(linha, "%MSG%", mensagem);
    linha = Substituir(linha, "%DESCRICAO%", Aparar(descricao));
    ListaDeAlertas.push_back(std::move(linha));
}

bool TGerador::GravarArquivo(const std::string& caminho, bool formatoTXT) const {
    const std::string& texto = formatoTXT ? ArquivoFormatoTXT : ArquivoFormatoXML;
    std::string conteudo;
    conteudo.reserve(texto.size() + 2);
    conteudo += texto;
    conteudo += "\r\n";
    GravarArquivoAtomico(caminho, conteudo);
    return true;
}

}  // namespace travio
