#include "webservices/ConferenciaRetorno.h"

#include <algorithm>

#include "platform/Charset.h"
#include "platform/Erro.h"

namespace travio {
namespace {

constexpr std::size_t kCitacaoMaxima = 48;

bool SoDigitos(std::string_view texto) {
    return std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two digits at `posicao` read as a number, or -1.
int DoisDigitos(std::string_view texto, std::size_t posicao) {
    const std::string_view par = texto.substr(posicao, 2);
    return par.size() == 2 && SoDigitos(par) ? (par[0] - '0') * 10 + (par[1] - '0') : -1;
}

// The date part of TDateTimeUTC: years 2000 to 2099, days 29 to 31 by month, 29 February in
// leap years only. The schema's month class [1,3-9] also lets "0," through before a 29th or a
// 30th; kept, so that nothing the schema accepts is refused here.
bool DataUTCValida(std::string_view data) {
    const int seculo = DoisDigitos(data, 0);
    const int ano = DoisDigitos(data, 2);
    const int dia = DoisDigitos(data, 8);
    if (seculo != 20 || ano < 0 || data[4] != '-' || data[7] != '-' || dia < 1 || dia > 31) {
        return false;
    }
    if (data.substr(5, 2) == "0,") {
        return dia == 29 || dia == 30;
    }
    const int mes = DoisDigitos(data, 5);
    if (mes < 1 || mes > 12) {
        return false;
    }
    if (mes == 2) {
        return dia <= 28 || (dia == 29 && ano % 4 == 0);
    }
    const bool trintaEUm =
        mes == 1 || mes == 3 || mes == 5 || mes == 7 || mes == 8 || mes == 10 || mes == 12;
    return dia <= 30 || trintaEUm;
}

// hh:mm:ss and a whole-hour offset from -11:00 to +12:00; the schema's sign class [\-,\+] also
// takes a comma where it takes a minus.
bool HoraUTCValida(std::string_view hora) {
    const int hh = DoisDigitos(hora, 0);
    const int mm = DoisDigitos(hora, 3);
    const int ss = DoisDigitos(hora, 6);
    const int fuso = DoisDigitos(hora, 9);
    const char sinal = hora[8];
    if (hh < 0 || hh > 23 || hora[2] != ':' || mm < 0 || mm > 59 || hora[5] != ':' || ss < 0 ||
        ss > 59 || hora.substr(11) != ":00" || fuso < 0) {
        return false;
    }
    return (fuso <= 11 && (sinal == '-' || sinal == ',' || sinal == '+')) ||
           (fuso == 12 && sinal == '+');
}

// TDateTimeUTC of the published schemas: yyyy-mm-ddThh:mm:ss followed by the offset, checked
// by hand because compiling the schema's regular expression cost more than the rest of the
// answer's checks together.
bool DataHoraUTCValida(std::string_view valor) {
    return valor.size() == 25 && valor[10] == 'T' && DataUTCValida(valor.substr(0, 10)) &&
           HoraUTCValida(valor.substr(11));
}

}  // namespace

// Cut and counted in Windows-1252 characters, as the answer is kept.
std::string ValorCitado(std::string_view utf8) {
    const std::string ansi = Utf8ParaAnsi(utf8);
    const std::string_view valor = ansi;
    std::string citado(valor.substr(0, kCitacaoMaxima));
    std::replace_if(
        citado.begin(), citado.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
    if (valor.size() > kCitacaoMaxima) {
        citado += "... (" + std::to_string(valor.size()) + " caracteres)";
    }
    return AnsiParaUtf8("'" + citado + "'");
}

void ConferirProtocolo(std::string_view nProt) {
    if (nProt.size() != 15 || !SoDigitos(nProt)) {
        throw Erro("Protocolo invalido na resposta do WebService: " + ValorCitado(nProt) +
                   " (esperados 15 digitos)");
    }
}

void ConferirChave(std::string_view chaveRecebida, std::string_view chaveEnviada) {
    if (chaveRecebida != chaveEnviada) {
        throw Erro("A resposta do WebService eh de outra chave: " + ValorCitado(chaveRecebida) +
                   " em vez de " + ValorCitado(chaveEnviada));
    }
}

void ConferirDigest(std::string_view digValRecebido, std::string_view digestEnviado) {
    if (digValRecebido != digestEnviado) {
        throw Erro("A resposta do WebService autoriza outro conteudo: digVal " +
                   ValorCitado(digValRecebido) + ", o MDF-e enviado tem " +
                   std::string(digestEnviado));
    }
}

void ConferirDataHora(std::string_view valor, std::string_view campo) {
    if (!DataHoraUTCValida(valor)) {
        throw Erro("Data e hora invalida na resposta do WebService (" + std::string(campo) +
                   "): " + ValorCitado(valor));
    }
}

void ConferirTexto(std::string_view valor, std::string_view campo, std::size_t maximo,
                   std::size_t minimo) {
    const auto invalido = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0);
    };
    // Lengths and the characters refused are those of Windows-1252, as the answer is kept.
    const std::string ansi = Utf8ParaAnsi(valor);
    if (ansi.empty() || ansi.size() < minimo || ansi.size() > maximo || ansi.front() == ' ' ||
        ansi.back() == ' ' || std::any_of(ansi.begin(), ansi.end(), invalido)) {
        throw Erro("Texto invalido na resposta do WebService (" + std::string(campo) + ", de " +
                   std::to_string(std::max<std::size_t>(minimo, 1)) + " a " +
                   std::to_string(maximo) + " caracteres): " + ValorCitado(valor));
    }
}

void ConferirDigitos(std::string_view valor, std::string_view campo, std::size_t maximo) {
    if (valor.empty() || valor.size() > maximo || !SoDigitos(valor)) {
        throw Erro("Numero invalido na resposta do WebService (" + std::string(campo) +
                   ", de 1 a " + std::to_string(maximo) + " digitos): " + ValorCitado(valor));
    }
}

void ConferirTipoEvento(std::string_view tpEventoRecebido, std::string_view tpEventoEnviado) {
    if (tpEventoRecebido != tpEventoEnviado) {
        throw Erro("A resposta do WebService eh de outro evento: tpEvento " +
                   ValorCitado(tpEventoRecebido) + " em vez de " + std::string(tpEventoEnviado));
    }
}

}  // namespace travio
