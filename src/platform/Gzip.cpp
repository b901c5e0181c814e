#include "platform/Gzip.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "platform/Charset.h"
#include "platform/Erro.h"

namespace travio {
namespace {

constexpr std::size_t kBloco = 32768;
constexpr int kJanela = 15;
constexpr int kMemoria = 9;
// On a manifest of 10,000 invoices level 4 gives the bytes of the default level 6 (82.6 KB of
// 757 KB) in two thirds of the time; level 1 would be faster still at 8% more bytes.
constexpr int kNivel = 4;
constexpr std::array<unsigned char, 10> kCabecalho = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0};

// A z_stream that is always ended, whichever way its function leaves.
class FluxoZlib {
  public:
    enum class Sentido { Compactar, Descompactar };

    explicit FluxoZlib(Sentido sentido) : sentido_(sentido) {
        const int resultado =
            sentido == Sentido::Compactar
                ? deflateInit2(&fluxo_, kNivel, Z_DEFLATED, -kJanela, kMemoria, Z_DEFAULT_STRATEGY)
                : inflateInit2(&fluxo_, -kJanela);
        if (resultado != Z_OK) {
            throw Erro("Não foi possível iniciar a compactação (zlib " + std::to_string(resultado) +
                       ")");
        }
    }
    ~FluxoZlib() {
        if (sentido_ == Sentido::Compactar) {
            deflateEnd(&fluxo_);
        } else {
            inflateEnd(&fluxo_);
        }
    }
    FluxoZlib(const FluxoZlib&) = delete;
    FluxoZlib& operator=(const FluxoZlib&) = delete;

    z_stream* operator->() { return &fluxo_; }
    z_stream* Get() { return &fluxo_; }

  private:
    Sentido sentido_;
    z_stream fluxo_{};
};

Bytef* Entrada(std::string_view dados) {
    // zlib never writes through next_in; its type is merely not const.
    return reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
}

void AcrescentarLittleEndian(std::string& saida, std::uint32_t valor) {
    for (int i = 0; i < 4; ++i) {
        saida.push_back(static_cast<char>((valor >> (8 * i)) & 0xFFu));
    }
}

std::uint32_t LerLittleEndian(std::string_view bytes) {
    std::uint32_t valor = 0;
    for (int i = 3; i >= 0; --i) {
        valor = (valor << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return valor;
}

std::uint32_t Crc32(std::string_view dados) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t de = 0; de < dados.size(); de += kBloco) {
        const std::string_view bloco = dados.substr(de, kBloco);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bloco.data()),
                    static_cast<uInt>(bloco.size()));
    }
    return static_cast<std::uint32_t>(crc);
}

[[noreturn]] void GzipInvalido(const std::string& motivo) {
    throw Erro("Dados gzip inválidos: " + motivo);
}

// Where the deflate data starts, after the header and its optional fields.
std::size_t FimDoCabecalho(std::string_view gzip) {
    if (gzip.size() < 18 || static_cast<unsigned char>(gzip[0]) != 0x1F ||
        static_cast<unsigned char>(gzip[1]) != 0x8B || gzip[2] != 8) {
        GzipInvalido("cabeçalho ausente");
    }
    const auto flags = static_cast<unsigned char>(gzip[3]);
    std::size_t posicao = 10;
    auto pular = [&](std::size_t n) {
        if (gzip.size() - posicao < n) {
            GzipInvalido("cabeçalho truncado");
        }
        posicao += n;
    };
    auto pularTextoC = [&] {
        const std::size_t fim = gzip.find('\0', posicao);
        if (fim == std::string_view::npos) {
            GzipInvalido("cabeçalho truncado");
        }
        posicao = fim + 1;
    };
    if (flags & 0x04) {  // FEXTRA
        pular(2);
        pular(static_cast<unsigned char>(gzip[posicao - 2]) |
              (static_cast<std::size_t>(static_cast<unsigned char>(gzip[posicao - 1])) << 8));
    }
    if (flags & 0x08) {  // FNAME
        pularTextoC();
    }
    if (flags & 0x10) {  // FCOMMENT
        pularTextoC();
    }
    if (flags & 0x02) {  // FHCRC
        pular(2);
    }
    return posicao;
}

}  // namespace

std::string CompactarGzip(std::string_view dados) {
    FluxoZlib fluxo(FluxoZlib::Sentido::Compactar);
    std::string saida(kCabecalho.begin(), kCabecalho.end());
    std::array<char, kBloco> buffer{};
    // The input goes in blocks, so sizes beyond what uInt counts are fine too.
    std::size_t lidos = 0;
    int resultado = Z_OK;
    do {
        const std::size_t bloco = std::min(kBloco, dados.size() - lidos);
        fluxo->next_in = Entrada(dados.substr(lidos, bloco));
        fluxo->avail_in = static_cast<uInt>(bloco);
        lidos += bloco;
        const int descarga = lidos == dados.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            fluxo->next_out = reinterpret_cast<Bytef*>(buffer.data());
            fluxo->avail_out = static_cast<uInt>(buffer.size());
            resultado = deflate(fluxo.Get(), descarga);
            if (resultado == Z_STREAM_ERROR) {
                throw Erro("Falha ao compactar os dados (zlib)");
            }
            saida.append(buffer.data(), buffer.size() - fluxo->avail_out);
        } while (fluxo->avail_out == 0);
    } while (resultado != Z_STREAM_END);
    AcrescentarLittleEndian(saida, Crc32(dados));
    AcrescentarLittleEndian(saida, static_cast<std::uint32_t>(dados.size() & 0xFFFFFFFFu));
    return saida;
}

std::string DescompactarGzip(std::string_view gzip, std::size_t limite) {
    const std::size_t inicio = FimDoCabecalho(gzip);
    std::string_view compactado = gzip.substr(inicio);
    if (compactado.size() > UINT_MAX) {
        GzipInvalido("dados grandes demais");
    }
    FluxoZlib fluxo(FluxoZlib::Sentido::Descompactar);
    fluxo->next_in = Entrada(compactado);
    fluxo->avail_in = static_cast<uInt>(compactado.size());
    std::string saida;
    std::array<char, kBloco> buffer{};
    int resultado = Z_OK;
    while (resultado != Z_STREAM_END) {
        fluxo->next_out = reinterpret_cast<Bytef*>(buffer.data());
        fluxo->avail_out = static_cast<uInt>(buffer.size());
        resultado = inflate(fluxo.Get(), Z_NO_FLUSH);
        if (resultado != Z_OK && resultado != Z_STREAM_END) {
            GzipInvalido(fluxo->msg != nullptr ? fluxo->msg : std::string("dados truncados"));
        }
        saida.append(buffer.data(), buffer.size() - fluxo->avail_out);
        if (saida.size() > limite) {
            GzipInvalido("o conteúdo passa de " + std::to_string(limite) + " bytes");
        }
    }
    const std::string_view resto = compactado.substr(compactado.size() - fluxo->avail_in);
    if (resto.size() != 8) {
        GzipInvalido(resto.size() < 8 ? std::string("final truncado") : "dados após o membro gzip");
    }
    if (LerLittleEndian(resto.substr(0, 4)) != Crc32(saida) ||
        LerLittleEndian(resto.substr(4, 4)) != (saida.size() & 0xFFFFFFFFu)) {
        GzipInvalido("CRC ou tamanho não conferem");
    }
    return saida;
}

std::string CodificarBase64(std::string_view dados) {
    std::string saida;
    saida.reserve((dados.size() + 2) / 3 * 4);
    // EVP_EncodeBlock takes an int length: large inputs go in slices of whole 3-byte groups.
    constexpr std::size_t kFatia = 3u * 1024u * 1024u;
    std::string pedaco;
    for (std::size_t de = 0; de < dados.size(); de += kFatia) {
        const std::string_view fatia = dados.substr(de, kFatia);
        pedaco.resize((fatia.size() + 2) / 3 * 4 + 1);
        const int escritos = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(pedaco.data()),
                                             reinterpret_cast<const unsigned char*>(fatia.data()),
                                             static_cast<int>(fatia.size()));
        saida.append(pedaco.data(), static_cast<std::size_t>(escritos));
    }
    return saida;
}

}  // namespace travio
