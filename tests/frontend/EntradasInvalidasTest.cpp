/*
 * Runs the built program against hostile inputs (oversized, binary, UTF-16, DOCTYPE-bearing,
 * unreadable or unwritable files, a huge or group-writable configuration, a certificate folder
 * full of junk and a symlink loop) and checks that each run ends in time, within memory and with
 * the expected error. Each `Caso` in `kCasos` prepares a fresh `Instalacao` and returns the
 * command line. `Executar` runs it, dropping to an unprivileged uid when root would bypass the
 * permissions under test. The single parameterised test then looks for the outcome in
 * `resultado.txt` or in the console output. It also requires that no temporary leftovers remain
 * and, unless the case allows it, that no stored document was written.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/Charset.h"
#include "platform/Texto.h"
#include "support/Exemplo.h"
#include "support/Instalacao.h"
#include "support/SemBrancos.h"

namespace travio {
namespace {
namespace fs = std::filesystem;

using teste::Instalacao;
using teste::LerTudo;

const std::string kExemplo = teste::CaminhoExemploDeHoje();
const std::string kMdfeAssinado =
    std::string(TRAVIO_SOURCE_DIR) + "/tests/fuzz/sementes/mdfe/mdfe-assinado.xml";
const std::string kChave = "43240312345678000195580010000015231482135769";

// No authoriser listens there: a run that gets as far as the send fails at once.
constexpr const char* kSemAutorizador =
    "[WebService]\r\nUF=RS\r\nAmbiente=2\r\nEnderecoHomologacao=https://127.0.0.1:1\r\n";

// Each run of the program gets this long; a run cut off by it sets `excedeuTempo` and fails the
// test.
constexpr std::chrono::seconds kLimiteDeTempo{60};

// The sanitizer's watch on the program's own resident memory: beyond it the run is killed with a
// report. (The peak a parent reads through wait4 also counts the memory of the test process the
// program was started from.)
std::vector<std::string> AmbienteComLimiteDeMemoria() {
    // The limit is appended after whatever options the environment already carries, so those are
    // kept; with none set the value becomes ":hard_rss_limit_mb=512".
    const char* opcoes = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS=" + std::string(opcoes ? opcoes : "") + ":hard_rss_limit_mb=512"};
}

// `Linha` expects the outcome as a line in `resultado.txt`; `Console` expects it in the process
// output, with no `resultado.txt` left behind.
enum class Onde { Linha, Console };

struct Caso {
    const char* nome;
    // Prepares the installation and gives the command line.
    std::function<std::vector<std::string>(const Instalacao&)> preparar;
    Onde onde;
    // The outcome, "@" standing for the installation folder.
    std::string esperado;
    // Nothing reaches the folders of stored documents.
    bool nadaGuardado = true;
    // Run by an ordinary user, for whom permissions hold (root writes anywhere).
    bool usuarioComum = false;
};

// Named in test listings by its name, not by its bytes.
void PrintTo(const Caso& caso, std::ostream* saida) {
    *saida << caso.nome;
}

using teste::SemBrancos;

// Writes the FF FE byte order mark and then each byte followed by a zero byte, which for ASCII
// text is its UTF-16LE form: "AB" becomes FF FE 41 00 42 00.
std::string Utf16ComMarca(const std::string& texto) {
    std::string utf16 = "\xFF\xFE";
    for (char c : texto) {
        utf16 += c;
        utf16 += '\0';
    }
    return utf16;
}

// Returns the path so a case can pass it straight into the command line.
std::string Gravar(const Instalacao& inst, const std::string& nome, const std::string& conteudo) {
    teste::GravarTudo(inst.Caminho(nome), conteudo);
    return inst.Caminho(nome);
}

// A file of that size holding `inicio` and then zeros, without taking the disk space.
std::string Esparso(const Instalacao& inst, const std::string& nome, const std::string& inicio,
                    std::uintmax_t tamanho) {
    const std::string caminho = Gravar(inst, nome, inicio);
    // Growing the file past what was written fills the rest with zero bytes.
    fs::resize_file(caminho, tamanho);
    return caminho;
}

std::string LixoBinario(std::size_t tamanho) {
    // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
    std::mt19937 gerador(20240305);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string lixo;
    for (std::size_t i = 0; i < tamanho; ++i) {
        lixo += static_cast<char>(byte(gerador));
    }
    return lixo;
}

// Each entity r1..r9 holds ten references to the one before it, so r9 expands to 10^9 copies of
// "ha", about 2 000 000 000 bytes. The program must refuse the DOCTYPE rather than expand it.
std::string RisadasEmBilhoes() {
    std::string texto = "<?xml version=\"1.0\"?>\n<!DOCTYPE MDFe [<!ENTITY r0 \"ha\">";
    for (int i = 1; i <= 9; ++i) {
        texto += "<!ENTITY r" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            texto += "&r" + std::to_string(i - 1) + ";";
        }
        texto += "\">";
    }
    return texto + "]>\n<MDFe>&r9;</MDFe>\n";
}

// The program's emit command, with the input file as its only argument.
std::vector<std::string> Emitir(const std::string& entrada) {
    return {"/EMITIRMDF", entrada};
}

// Sizes traced: 100u << 20 is 104857600 bytes and 2ull << 30 is 2147483648 bytes, both above the
// 33554432-byte file limit in the expected texts.
const Caso kCasos[] = {
    {"LinhaDe100MB",
     [](const Instalacao& i) { return Emitir(Esparso(i, "linha.txt", "LACRES|", 100u << 20)); },
     Onde::Linha, "ERRO: O arquivo TXT @linha.txt é maior que o limite de 33554432 bytes"},
    {"LinhaDe1MB",
     [](const Instalacao& i) {
         // 1048583 bytes, far below the file limit, so it is the 65536-character line limit that
         // must stop it.
         return Emitir(Gravar(i, "linha.txt", "LACRES|" + std::string(1u << 20, 'x')));
     },
     Onde::Linha, "ERRO: Erro ao importar linha 1: a linha tem mais de 65536 caracteres"},
    {"LixoBinario",
     [](const Instalacao& i) { return Emitir(Gravar(i, "lixo.txt", LixoBinario(1u << 16))); },
     Onde::Linha,
     "ERRO: O arquivo TXT @lixo.txt usa uma codificação não suportada (use UTF-8 ou "
     "Windows-1252)"},
    {"Utf16ComMarcaTxt",
     [](const Instalacao& i) {
         // The sample manifest, readable once decoded, must be refused for its encoding and not
         // read byte by byte.
         return Emitir(Gravar(i, "utf16.txt", Utf16ComMarca(LerTudo(kExemplo))));
     },
     Onde::Linha,
     "ERRO: O arquivo TXT @utf16.txt usa uma codificação não suportada (use UTF-8 ou "
     "Windows-1252)"},
    {"Utf16ComMarcaXml",
     [](const Instalacao& i) {
         return Emitir(Gravar(i, "utf16.xml", Utf16ComMarca(LerTudo(kMdfeAssinado))));
     },
     Onde::Linha,
     "ERRO: O arquivo XML @utf16.xml usa uma codificação não suportada (use UTF-8 ou "
     "Windows-1252)"},
    {"EntidadeExterna",
     [](const Instalacao& i) {
         return Emitir(Gravar(i, "externa.xml",
                              "<?xml version=\"1.0\"?>\n<!DOCTYPE MDFe [<!ENTITY x SYSTEM "
                              "\"file:///etc/passwd\">]>\n<MDFe>&x;</MDFe>\n"));
     },
     Onde::Linha,
     "ERRO: O arquivo XML @externa.xml não é um XML válido: linha 2: declaração de tipo de "
     "documento (DOCTYPE) não é aceita"},
    {"RisadasEmBilhoes",
     [](const Instalacao& i) { return Emitir(Gravar(i, "risadas.xml", RisadasEmBilhoes())); },
     Onde::Linha,
     "ERRO: O arquivo XML @risadas.xml não é um XML válido: linha 2: declaração de tipo de "
     "documento (DOCTYPE) não é aceita"},
    {"EsparsoDe2GBTxt",
     [](const Instalacao& i) { return Emitir(Esparso(i, "grande.txt", "", 2ull << 30)); },
     Onde::Linha, "ERRO: O arquivo TXT @grande.txt é maior que o limite de 33554432 bytes"},
    {"EsparsoDe2GBXml",
     [](const Instalacao& i) {
         // A valid signed manifest at the start shows that the size is checked before any parsing.
         return Emitir(Esparso(i, "grande.xml", LerTudo(kMdfeAssinado), 2ull << 30));
     },
     Onde::Linha, "ERRO: O arquivo XML @grande.xml é maior que o limite de 33554432 bytes"},
    {"PastaNoLugarDoArquivo",
     [](const Instalacao& i) {
         // A directory under a file's name is reported as a file that does not exist.
         fs::create_directory(i.Caminho("pasta.txt"));
         return Emitir(i.Caminho("pasta.txt"));
     },
     Onde::Console, "[ERRO]: Arquivo '@pasta.txt' informado nao existe\n"},
    {"PathSalvarSomenteLeitura",
     [](const Instalacao& i) {
         fs::create_directory(i.Caminho("salvar"));
         // Mode 0555 leaves the folder readable but not writable; only an ordinary user is stopped
         // by it, hence the last field below.
         fs::permissions(i.Caminho("salvar"), fs::perms(0555));
         return Emitir(Gravar(i, "manifesto.txt", LerTudo(kExemplo)));
     },
     // The journal of the number is the first thing written there, before any key is signed.
     Onde::Linha, "ERRO: Unable to create directory @salvar/pendentes: Permission denied", true,
     true},
    {"ResultadoSomenteLeitura",
     [](const Instalacao& i) {
         // An existing result file, made read-only before the run.
         teste::GravarTudo(i.Caminho("resultado.txt"), "100-Autorizado o uso do MDF-e\r\n");
         fs::permissions(i.Caminho("resultado.txt"), fs::perms(0444));
         return Emitir(Gravar(i, "manifesto.txt", LerTudo(kExemplo)));
     },
     // Root too: the access check lets root write anything, the file's mode does not.
     Onde::Console, "[ERRO]: Erro ao criar o arquivo: @resultado.txt: Permission denied\n", false,
     false},
    {"IniComUmMilhaoDeSecoes",
     [](const Instalacao& i) {
         std::string secoes = LerTudo(i.ArquivoConfiguracao());
         for (int n = 0; n < 1000000; ++n) {
             // Each section is at least "[S0]\r\n", six bytes, so a million of them push the file
             // past 6 MB, well above the 1048576-byte limit.
             secoes += "[S" + std::to_string(n) + "]\r\n";
         }
         teste::GravarTudo(i.ArquivoConfiguracao(), secoes);
         return std::vector<std::string>{"/STATUS"};
     },
     Onde::Console,
     "[ERRO]: Arquivo de configuracao invalido: @travio.ini excede o limite de 1048576 bytes\n"},
    {"IniQueOutrosAlteram",
     [](const Instalacao& i) {
         // Mode 0664 makes the file group-writable, which the program must refuse to load.
         fs::permissions(i.ArquivoConfiguracao(), fs::perms(0664));
         return std::vector<std::string>{"/STATUS"};
     },
     Onde::Console,
     "[ERRO]: Arquivo de configuracao @travio.ini pode ser alterado por outros usuarios; "
     "corrija com: chmod go-w @travio.ini\n"},
    {"RepositorioCom500ArquivosEUmLaco",
     [](const Instalacao& i) {
         const fs::path loja = i.Caminho("Certificados");
         for (int n = 0; n < 500; ++n) {
             teste::GravarTudo((loja / ("c" + std::to_string(n) + ".pfx")).string(), "lixo");
         }
         // Two links pointing at each other, so following either never reaches a file.
         fs::create_symlink("laco2.pfx", loja / "laco1.pfx");
         fs::create_symlink("laco1.pfx", loja / "laco2.pfx");
         teste::GravarTudo((loja / "enorme.p12").string(), "");
         fs::resize_file(loja / "enorme.p12", 2ull << 30);
         // The one real certificate, placed after the 500 junk files, the loop and the 2 GiB file.
         i.InstalarCertificado("emitente.pfx");
         return Emitir(Gravar(i, "manifesto.txt", LerTudo(kExemplo)));
     },
     // The manifest was signed with the certificate found among them, and the send was tried.
     Onde::Linha, "ERRO: WebService Consulta Status servico: ", false},
};

// Files a write cut short would leave: hidden temporaries of this program, and "NAME.XXXXXX".
std::vector<std::string> Sobras(const fs::path& pasta) {
    // Matches names containing ".travio-tmp." or ending in one of these extensions plus a dot and
    // six word characters, e.g. "manifesto.xml.a1B2c3".
    static const std::regex kTemporario(R"(.*\.travio-tmp\..*|.*\.(xml|txt|pdf|ini|log)\.\w{6})");
    std::vector<std::string> sobras;
    for (const auto& entrada : fs::recursive_directory_iterator(pasta)) {
        const std::string nome = entrada.path().filename().string();
        if (std::regex_match(nome, kTemporario)) {
            sobras.push_back(entrada.path().string());
        }
    }
    return sobras;
}

std::vector<std::string> Guardados(const Instalacao& inst) {
    std::vector<std::string> guardados;
    for (const char* pasta : {"salvar", "xml", "pdf"}) {
        // Folders the run never created are skipped, since iterating a missing path throws.
        if (fs::is_directory(inst.Caminho(pasta))) {
            for (const auto& entrada : fs::recursive_directory_iterator(inst.Caminho(pasta))) {
                if (entrada.is_regular_file() &&
                    entrada.path().filename().string().find("consStatServ") == std::string::npos) {
                    guardados.push_back(entrada.path().string());
                }
            }
        }
    }
    return guardados;
}

// Root writes anywhere; an ordinary user is who a read-only folder or file stops. The whole
// installation becomes that user's, so that only the permissions under test differ.
teste::ResultadoProcesso Executar(const Instalacao& inst,
                                  const std::vector<std::string>& argumentos, bool usuarioComum) {
    // Without root, or when the case does not need an ordinary user, the program is started
    // directly.
    if (!usuarioComum || ::geteuid() != 0) {
        return inst.Executar(argumentos, AmbienteComLimiteDeMemoria(), kLimiteDeTempo);
    }
    // Drops the last character of `Pasta()`, its trailing separator, which the expected texts rely
    // on when they write "@" directly before a file name.
    const std::string pasta = inst.Pasta().substr(0, inst.Pasta().size() - 1);
    // --no-dereference changes the owner of the links themselves, not of what they point at.
    auto dono = teste::Executar({"chown", "-R", "--no-dereference", "65534:65534", pasta});
    // A failed chown is reported, but the run still goes on so its outcome is shown too.
    EXPECT_EQ(dono.status, 0) << dono.saida;
    // setpriv swaps the real and effective ids to 65534 and drops supplementary groups before
    // starting the program.
    std::vector<std::string> linha{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   inst.Caminho("travio")};
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return teste::Executar(linha, pasta, AmbienteComLimiteDeMemoria(), kLimiteDeTempo);
}

class EntradasInvalidas : public ::testing::TestWithParam<Caso> {};

TEST_P(EntradasInvalidas, EndInBoundedTimeAndMemoryWithAClearOutcomeAndNoPartialFile) {
    const Caso& caso = GetParam();
    Instalacao inst;
    // The basic configuration, with the authoriser address pointed at the closed port.
    inst.GravarConfiguracao(Instalacao::ConfiguracaoBasica(inst.Pasta()) + kSemAutorizador);
    inst.InstalarCertificado("emitente.pfx");
    // Preparation runs after the defaults are written, so a case can alter the configuration or
    // the certificates.
    const std::vector<std::string> argumentos = caso.preparar(inst);

    const teste::ResultadoProcesso r = Executar(inst, argumentos, caso.usuarioComum);
    EXPECT_FALSE(r.excedeuTempo) << r.saida;
    // Also a report of memory beyond the limit.
    EXPECT_EQ(r.saida.find("Sanitizer"), std::string::npos) << r.saida;

    // Every "@" is replaced by the installation folder, so "@linha.txt" becomes the file's full
    // path.
    const std::string esperado = Substituir(caso.esperado, "@", inst.Pasta());
    const std::string resultado = inst.Caminho("resultado.txt");
    if (caso.onde == Onde::Linha) {
        ASSERT_TRUE(fs::exists(resultado)) << r.saida;
        const std::string linha = LerTudo(resultado);
        // Blanks are ignored on both sides, and the expected UTF-8 text is converted to the
        // charset `resultado.txt` is written in.
        EXPECT_NE(SemBrancos(linha).find(SemBrancos(Utf8ParaAnsi(esperado))), std::string::npos)
            << linha;
        // The result line must end in CRLF.
        EXPECT_TRUE(linha.ends_with("\r\n")) << linha;
    } else {
        EXPECT_NE(r.saida.find(esperado), std::string::npos) << r.saida;
        // A result file of an earlier run would pass for this run's outcome.
        EXPECT_FALSE(fs::exists(resultado));
    }
    // Searched recursively through the whole installation, including the certificate folder.
    EXPECT_EQ(Sobras(inst.Pasta()), std::vector<std::string>{});
    if (caso.nadaGuardado) {
        EXPECT_EQ(Guardados(inst), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, EntradasInvalidas, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& info) {
                             // Case names become test names, so they must be valid identifiers.
                             return std::string(info.param.nome);
                         });

}  // namespace
}  // namespace travio
