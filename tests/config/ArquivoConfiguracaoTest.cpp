#include "config/ArquivoConfiguracao.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include "document/DataHora.h"
#include "platform/Arquivos.h"
#include "platform/Charset.h"
#include "platform/Erro.h"
#include "platform/Relogio.h"
#include "support/PastaTemporaria.h"
#include "support/Processo.h"

namespace travio {
namespace {

class CarregarConfiguracaoTest : public ::testing::Test {
  protected:
    std::string Pastas() const {
        std::string p = pasta.Caminho().string() + "/";
        return "[Geral]\nPathSalvar=" + p + "s/\nPathSalvarPDF=" + p + "p/\nPathSalvarXML=" + p +
               "x/\n";
    }
    void Carregar(const std::string& texto) {
        std::string arquivo = pasta.Arquivo("travio.ini");
        teste::GravarTudo(arquivo, texto);
        std::filesystem::permissions(arquivo, modo);
        conf.reset();
        execucao = ConfiguracaoExecucao{};
        CarregarConfiguracao(arquivo, Destino(), execucao);
    }
    std::string ErroAoCarregar(const std::string& texto) {
        try {
            Carregar(texto);
        } catch (const Erro& e) {
            return e.what();
        }
        return "";
    }
    ConfiguracoesDoEmitente Destino() {
        return [this](const std::string& cnpj) -> TConfiguracoes& {
            if (!conf) {
                conf.emplace(cnpj);
            }
            return *conf;
        };
    }
    TConfiguracoes& Conf() { return *conf; }

    std::filesystem::perms modo = std::filesystem::perms(0600);
    teste::PastaTemporaria pasta;
    std::optional<TConfiguracoes> conf;
    ConfiguracaoExecucao execucao;
};

TEST_F(CarregarConfiguracaoTest, NamesMatchWithoutCaseOrBlanks) {
    std::string p = pasta.Caminho().string() + "/";
    Carregar("[ GERAL ]\r\n  pathsalvar =" + p + "a/b/c/\r\npathSALVARpdf=" + p +
             "p/\r\nPathSalvarXml = " + p +
             "x/\r\n[webservice]\r\n uf = SC \r\n[emitente]\r\n"
             "cnpj=12.345.678/0001-95\r\n");
    EXPECT_EQ(Conf().Geral.PathSalvar, p + "a/b/c/");
    EXPECT_TRUE(std::filesystem::is_directory(p + "a/b/c"));
    EXPECT_EQ(Conf().WebServices.UF(), "SC");
    EXPECT_EQ(Conf().WebServices.UFCodigo(), 42);
    EXPECT_EQ(execucao.Emitente.CNPJ, "12345678000195");
    EXPECT_EQ(Conf().Certificados.CNPJEmitente(), "12345678000195");
    EXPECT_TRUE(Conf().Geral.Salvar);
}

TEST_F(CarregarConfiguracaoTest, AbsentKeysTakeDefaultsAndEmptyKeysStayEmpty) {
    Carregar(Pastas());
    EXPECT_EQ(execucao.ArquivoLOG, "vanto.log");
    EXPECT_EQ(execucao.Sistema, "DEMO");
    EXPECT_EQ(Conf().Geral.AbrirPDFAuto, "N");
    EXPECT_EQ(Conf().WebServices.UF(), "RS");
    EXPECT_EQ(Conf().WebServices.Ambiente(), TTipoAmbiente::taHomologacao);
    EXPECT_EQ(Conf().WebServices.TimeOut, 60);
    EXPECT_EQ(Conf().WebServices.EnderecoHomologacao, "https://mdfe-homologacao.svrs.rs.gov.br");
    EXPECT_TRUE(execucao.Email.TLS);

    Carregar(Pastas() + "ArquivoLOG=\nSistema=ERP Frota\n[Email]\nTLS=\n");
    EXPECT_EQ(execucao.ArquivoLOG, "");
    EXPECT_EQ(execucao.Sistema, "ERP Frota");
    EXPECT_FALSE(execucao.Email.TLS);
}

TEST_F(CarregarConfiguracaoTest, EnvironmentIsProductionOnlyForExactlyOne) {
    const std::pair<const char*, TTipoAmbiente> casos[] = {
        {"1", TTipoAmbiente::taProducao},    {"01", TTipoAmbiente::taHomologacao},
        {"2", TTipoAmbiente::taHomologacao}, {"", TTipoAmbiente::taHomologacao},
        {"1 ", TTipoAmbiente::taProducao},   {"producao", TTipoAmbiente::taHomologacao},
    };
    for (const auto& [valor, esperado] : casos) {
        Carregar(Pastas() + "[WebService]\nAmbiente=" + valor + "\n");
        EXPECT_EQ(Conf().WebServices.Ambiente(), esperado) << valor;
        EXPECT_EQ(Conf().WebServices.AmbienteCodigo(),
                  esperado == TTipoAmbiente::taProducao ? 1 : 2);
    }
}

TEST_F(CarregarConfiguracaoTest, EmissionFormIsNormalOnlyForOne) {
    const std::pair<const char*, TTipoEmissao> casos[] = {
        {"1", TTipoEmissao::teNormal},
        {"2", TTipoEmissao::teContingencia},
        {"5", TTipoEmissao::teContingencia},
        {"abc", TTipoEmissao::teNormal},
    };
    for (const auto& [valor, esperado] : casos) {
        Carregar(Pastas() + "FormaEmissao=" + valor + "\n");
        EXPECT_EQ(Conf().Geral.FormaEmissao(), esperado) << valor;
    }
}

TEST_F(CarregarConfiguracaoTest, ChecksBeforeSendingAreOffOnlyForZero) {
    const std::pair<const char*, bool> casos[] = {
        {"", true},
        {"ValidacaoPrevia=1\n", true},
        {"ValidacaoPrevia=0\n", false},
        {"ValidacaoPrevia= 0 \n", false},
        {"ValidacaoPrevia=\n", true},
        {"ValidacaoPrevia=N\n", true},
    };
    for (const auto& [linha, esperado] : casos) {
        Carregar(Pastas() + linha);
        EXPECT_EQ(Conf().Geral.ValidacaoPrevia, esperado) << linha;
    }
}

TEST_F(CarregarConfiguracaoTest, StateMustBeOneOfTheTwentySevenInUpperCase) {
    for (const char* uf : {"rs", "XX", "", "EX", "R S"}) {
        EXPECT_EQ(ErroAoCarregar(Pastas() + "[WebService]\nUF=" + uf + "\n"),
                  std::string("UF inválida"))
            << uf;
    }
}

TEST_F(CarregarConfiguracaoTest, FolderThatCannotBeCreatedIsNamedWithTheReason) {
    std::string p = pasta.Caminho().string() + "/";
    teste::GravarTudo(p + "arquivo", "x");
    // Tests run as root, so a folder under a regular file is what cannot be created.
    const std::pair<std::string, std::string> casos[] = {
        {"PathSalvar=\nPathSalvarPDF=" + p + "\nPathSalvarXML=" + p + "\n",
         "PathSalvar=: nenhuma pasta informada"},
        {"PathSalvarPDF=" + p + "\nPathSalvarXML=" + p + "\n",
         "PathSalvar=: nenhuma pasta informada"},
        {"PathSalvar=" + p + "arquivo/sub/\nPathSalvarPDF=" + p + "\nPathSalvarXML=" + p + "\n",
         "PathSalvar=" + p + "arquivo/sub/: Not a directory"},
        {"PathSalvar=" + p + "\nPathSalvarPDF=" + p + "arquivo/pdf\nPathSalvarXML=" + p + "\n",
         "PathSalvarPDF=" + p + "arquivo/pdf: Not a directory"},
        {"PathSalvar=" + p + "\nPathSalvarPDF=" + p + "\nPathSalvarXML=" + p + "arquivo\n",
         "PathSalvarXML=" + p + "arquivo: Not a directory"},
        {"PathSalvar=" + p + "\nPathSalvarPDF=" + p + "\nPathSalvarXML=\n",
         "PathSalvarXML=: nenhuma pasta informada"},
    };
    for (const auto& [linhas, detalhe] : casos) {
        EXPECT_EQ(ErroAoCarregar("[Geral]\n" + linhas), "Unable to create directory " + detalhe)
            << linhas;
    }
}

// The file holds passwords and the folders written to: a file that another user may change is
// refused, with the command that fixes it.
TEST_F(CarregarConfiguracaoTest, FileThatOthersMayChangeIsRefusedWithTheFix) {
    const std::string arquivo = pasta.Arquivo("travio.ini");
    const std::string gravavel =
        "Arquivo de configuracao " + arquivo +
        " pode ser alterado por outros usuarios; corrija com: chmod go-w " + arquivo;
    const std::pair<unsigned, std::string> casos[] = {
        {0600, ""}, {0644, ""}, {0444, ""}, {0620, gravavel}, {0602, gravavel}, {0666, gravavel},
    };
    for (const auto& [bits, mensagem] : casos) {
        modo = std::filesystem::perms(bits);
        EXPECT_EQ(ErroAoCarregar(Pastas()), mensagem) << std::oct << bits;
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give the file to another user";
    }
    modo = std::filesystem::perms(0600);
    Carregar(Pastas());
    ASSERT_EQ(::chown(arquivo.c_str(), 65534, 65534), 0);
    try {
        CarregarConfiguracao(arquivo, Destino(), execucao);
        ADD_FAILURE() << "a file of another user was loaded";
    } catch (const Erro& e) {
        EXPECT_EQ(std::string(e.what()), "Arquivo de configuracao " + arquivo +
                                             " pertence a outro usuario; corrija com: chown 0 " +
                                             arquivo);
    }
}

// A password that the group or others may read is refused, whichever of the three it is; a file
// without one may stay readable.
TEST_F(CarregarConfiguracaoTest, PasswordThatOthersMayReadIsRefusedWithTheFix) {
    const std::string arquivo = pasta.Arquivo("travio.ini");
    const std::string legivel = "Arquivo de configuracao " + arquivo +
                                " guarda senhas e pode ser lido por outros usuarios; corrija "
                                "com: chmod go-r " +
                                arquivo;
    const std::string senhas[] = {"[Certificado]\nSenha=s3nha\n", "[Email]\nPass=p@ss\n",
                                  "[Proxy]\nHost=proxy.local\nPass=p@ss\n",
                                  "[RespTec]\nCSRT=G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO\n",
                                  "[Certificado]\nModuloPKCS11=/usr/lib/m.so\nPIN=1234\n"};
    for (const std::string& senha : senhas) {
        for (const auto& [bits, mensagem] : {std::pair<unsigned, std::string>{0600, ""},
                                             {0400, ""},
                                             {0640, legivel},
                                             {0604, legivel},
                                             {0644, legivel},
                                             {0444, legivel}}) {
            modo = std::filesystem::perms(bits);
            EXPECT_EQ(ErroAoCarregar(Pastas() + senha), mensagem) << senha << std::oct << bits;
        }
    }
    for (const std::string& semSenha :
         {std::string("[Certificado]\nSenha=\n"), std::string("[Email]\nUser=frota\n"),
          std::string("[RespTec]\nCNPJ=11222333000181\nCSRT=\n"),
          std::string("[Certificado]\nModuloPKCS11=/usr/lib/m.so\nToken=cartao\nPIN=\n")}) {
        modo = std::filesystem::perms(0644);
        EXPECT_EQ(ErroAoCarregar(Pastas() + semSenha), "") << semSenha;
    }
}

TEST_F(CarregarConfiguracaoTest, TechnicalResponsibleIsReadWhenAnyOfItsKeysIsGiven) {
    Carregar(Pastas() +
             "[RespTec]\nCNPJ= 12ABC34501DE35 \nContato=Ana Souza\n"
             "Email=suporte@software.com.br\nFone=5133334444\nIdCSRT=7\nCSRT=S3GR3D0\n");
    ASSERT_TRUE(Conf().RespTec);
    EXPECT_EQ(Conf().RespTec->CNPJ, "12ABC34501DE35");
    EXPECT_EQ(Conf().RespTec->xContato, "Ana Souza");
    EXPECT_EQ(Conf().RespTec->email, "suporte@software.com.br");
    EXPECT_EQ(Conf().RespTec->fone, "5133334444");
    EXPECT_EQ(Conf().RespTec->idCSRT, 7);
    EXPECT_EQ(Conf().RespTec->CSRT, "S3GR3D0");

    Carregar(Pastas() + "[RespTec]\nContato=Ana Souza\n");
    ASSERT_TRUE(Conf().RespTec);
    EXPECT_EQ(Conf().RespTec->CNPJ, "");
    EXPECT_EQ(Conf().RespTec->idCSRT, 0);

    Carregar(Pastas() + "[RespTec]\nCNPJ=\nContato= \n");
    EXPECT_FALSE(Conf().RespTec);
    Carregar(Pastas());
    EXPECT_FALSE(Conf().RespTec);

    EXPECT_EQ(ErroAoCarregar(Pastas() + "[RespTec]\nIdCSRT=sete\n"),
              "Valor invalido em [RespTec] IdCSRT: sete");
}

TEST_F(CarregarConfiguracaoTest, AlphanumericIssuerKeepsItsLetters) {
    Carregar(Pastas() + "[Emitente]\nCNPJ=12.ABC.345/01DE-35\n");
    EXPECT_EQ(execucao.Emitente.CNPJ, "12ABC34501DE35");
    Carregar(Pastas() + "[Emitente]\nCNPJ=12.345.678/0001-95\n");
    EXPECT_EQ(execucao.Emitente.CNPJ, "12345678000195");
}

TEST_F(CarregarConfiguracaoTest, MailFlagsFollowTheKeysAndThePort) {
    struct Caso {
        std::string linhas;
        bool ssl;
        bool tls;
    };
    const Caso casos[] = {
        {"Port=465\n", true, true},
        {"Port=587\n", false, true},
        {"Port=25\nTLS=N\n", false, false},
        {"Port=587\nSSL= s \n", true, true},
        {"Port=465\nSSL=N\nTLS=sim\n", false, true},
        {"Port=\n", true, true},
    };
    for (const auto& caso : casos) {
        Carregar(Pastas() + "[Email]\n" + caso.linhas);
        EXPECT_EQ(execucao.Email.SSL, caso.ssl) << caso.linhas;
        EXPECT_EQ(execucao.Email.TLS, caso.tls) << caso.linhas;
    }
}

TEST_F(CarregarConfiguracaoTest, ProxyAndLinuxSettingsAreRead) {
    Carregar(Pastas() +
             "PathSchemas=/opt/schemas\n[Proxy]\nHost=proxy.local\nPorta=3128\n"
             "User=frota\nPass=p@ss\n[Certificado]\nRepositorio=/opt/certs\nSenha=s3nha\n"
             "NumSerie=00 ab "
             "cd\n[WebService]\nTimeOut=15\nEnderecoHomologacao=https://127.0.0.1:8443\n");
    EXPECT_EQ(Conf().WebServices.ProxyHost, "proxy.local");
    EXPECT_EQ(Conf().WebServices.ProxyPort, "3128");
    EXPECT_EQ(Conf().WebServices.ProxyUser, "frota");
    EXPECT_EQ(Conf().WebServices.ProxyPass, "p@ss");
    EXPECT_EQ(Conf().WebServices.TimeOut, 15);
    EXPECT_EQ(Conf().WebServices.EnderecoHomologacao, "https://127.0.0.1:8443");
    EXPECT_EQ(Conf().Geral.PathSchemas, "/opt/schemas");
    EXPECT_EQ(Conf().Certificados.Repositorio, "/opt/certs");
    EXPECT_EQ(Conf().Certificados.Senha, "s3nha");
    EXPECT_EQ(Conf().Certificados.NumeroSerie(), "00ABCD");
}

TEST_F(CarregarConfiguracaoTest, TokenSettingsAreRead) {
    struct Caso {
        std::string linhas;
        bool somentePkcs1;
    };
    const Caso casos[] = {
        {"AssinaturaTLS=PKCS1\n", true},
        {"AssinaturaTLS= pkcs1 \n", true},
        {"AssinaturaTLS=\n", false},
        {"AssinaturaTLS=PSS\n", false},
        {"", false},
    };
    for (const Caso& caso : casos) {
        Carregar(Pastas() + "[Certificado]\nModuloPKCS11=/usr/lib/opensc-pkcs11.so\n" +
                 "Token=Cartao A3\nPIN=12 34\n" + caso.linhas);
        EXPECT_EQ(Conf().Certificados.ModuloPKCS11, "/usr/lib/opensc-pkcs11.so");
        EXPECT_EQ(Conf().Certificados.Token, "Cartao A3");
        EXPECT_EQ(Conf().Certificados.PIN, "12 34");
        EXPECT_EQ(Conf().Certificados.TlsSomentePkcs1(), caso.somentePkcs1) << caso.linhas;
    }
}

TEST_F(CarregarConfiguracaoTest, OffsetComesFromTheChangeRuleThenTheGeneralKeyThenTheSystem) {
    // The rule's cases run on UTC, where "today" is taken as well.
    setenv("TZ", "UTC", 1);
    tzset();
    std::string hoje = FormatarDataHora("dd/mm/yyyy", Hoje());
    std::string amanha = FormatarDataHora("dd/mm/yyyy", TDateTime{Hoje().valor + 1.0});
    struct Caso {
        const char* zona;
        std::string secoes;
        const char* esperado;
    };
    const Caso casos[] = {
        {"UTC", "[TZD]\nAntes=-03:00\nData=" + hoje + "\nApartir=-02:00\n", "-02:00"},
        {"UTC", "[TZD]\nAntes=-04:00\nData=" + amanha + "\nApartir=-02:00\n", "-04:00"},
        {"UTC", "TZD=-03:00\n[TZD]\nAntes=-04:00\nData=" + hoje + "\nApartir=-05:00\n", "-05:00"},
        // A rule that does not apply leaves the general key.
        {"UTC", "TZD=-03:00\n[TZD]\nAntes=-04:00\nData=31/02/2018\nApartir=-02:00\n", "-03:00"},
        {"UTC", "TZD= -03:00 \n", "-03:00"},
        {"Asia/Kolkata", "TZD=-03:00\n", "-03:00"},
        {"America/Sao_Paulo", "TZD=-02:00\n", "-02:00"},
        // Outside Brazil, with no offset configured: the issuer state's capital (the authority's
        // state when the issuer's is not given).
        {"UTC", "", "-03:00"},
        {"UTC", "TZD=\n", "-03:00"},
        {"Asia/Kolkata", "TZD=  \n[TZD]\nData=31/02/2018\n", "-03:00"},
        {"UTC", "[Emitente]\nUF=AM\n", "-04:00"},
        {"Etc/UTC", "[Emitente]\nUF=AC\n", "-05:00"},
        {"Europe/Lisbon", "[Emitente]\nUF=XX\n[WebService]\nUF=MT\n", "-04:00"},
        // A Brazilian system zone is kept.
        {"America/Manaus", "", "-04:00"},
        {"America/Rio_Branco", "[Emitente]\nUF=SP\n", "-05:00"},
    };
    for (const auto& caso : casos) {
        setenv("TZ", caso.zona, 1);
        tzset();
        Carregar(Pastas() + caso.secoes);
        EXPECT_EQ(Conf().Geral.TZD, caso.esperado) << caso.zona << "\n" << caso.secoes;
    }
    unsetenv("TZ");
    tzset();
}

// The template as carriers have it today, byte for byte; the program folder varies.
std::string ModeloEsperado(const std::string& pastaDoPrograma) {
    const char* linhas[] = {
        "[Certificado]",
        "NumSerie=",
        "Repositorio=@Certificados",
        "Senha=",
        "ModuloPKCS11=",
        "Token=",
        "PIN=",
        "AssinaturaTLS=",
        "",
        "[Geral]",
        "DACTE=1",
        "FormaEmissao=1",
        "LogoMarca=",
        "Salvar=1",
        "PathSalvar=",
        "PathSalvarPDF=",
        "PathSalvarXML=",
        "ArquivoLOG=",
        "ArquivoSaidaPadrao=",
        "AbrirPDFAuto=N",
        "Sistema=",
        "PathSchemas=@Schemas",
        "TZD=",
        "ValidacaoPrevia=1",
        "",
        "[WebService]",
        "UF=RS",
        "Ambiente=2",
        "EnderecoProducao=https://mdfe.svrs.rs.gov.br",
        "EnderecoHomologacao=https://mdfe-homologacao.svrs.rs.gov.br",
        "CACertificados=",
        "TimeOut=60",
        "",
        "[Proxy]",
        "Host=",
        "Porta=",
        "User=",
        "Pass=",
        "",
        "[Emitente]",
        "CNPJ=",
        "IE=",
        "RazaoSocial=",
        "Fantasia=",
        "Fone=",
        "CEP=",
        "Logradouro=",
        "Numero=",
        "Complemento=",
        "Bairro=",
        "CodCidade=",
        "Cidade=",
        "UF=",
        "",
        "[Email]",
        "Nome=",
        "Host=",
        "Port=",
        "User=",
        "Email=",
        "Pass=",
        "Assunto=",
        "Mensagem=",
        "Destinatarios=",
        "CACertificados=",
        "SSL=",
        "TLS=S",
        "",
        "[RespTec]",
        "CNPJ=",
        "Contato=",
        "Email=",
        "Fone=",
        "IdCSRT=",
        "CSRT=",
        "",
        "[TZD]",
        "Antes=",
        "Data=",
        "Apartir=",
    };
    std::string texto;
    for (std::string linha : linhas) {
        if (auto arroba = linha.find('@'); arroba != std::string::npos) {
            linha.replace(arroba, 1, pastaDoPrograma);
        }
        texto += linha + "\r\n";
    }
    return texto;
}

TEST(GerarConfiguracao, TemplateIsWrittenByteForByte) {
    teste::PastaTemporaria pasta;
    std::string arquivo = pasta.Arquivo("travio.ini");
    ASSERT_TRUE(GerarConfiguracao(arquivo));
    EXPECT_EQ(teste::LerTudo(arquivo), ModeloEsperado(PastaDoPrograma()));
}

TEST(AjustarTZD, DateTextThatIsNoDateChangesNothing) {
    for (const char* data : {"", "xx/11/2018", "31/11/2018", "1/11/2018"}) {
        EXPECT_EQ(AjustarTZD("-03:00", "-05:00", data, "-02:00"), "-03:00") << data;
    }
    EXPECT_EQ(AjustarTZD("-03:00", "", "01/01/2000", ""), "-03:00");
}

TEST(AjustarTZD, ChangeDayFollowsTheClock) {
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
    // Local times in Sao Paulo, three hours behind UTC in those days.
    const std::pair<std::time_t, const char*> casos[] = {
        {1541041140, "-03:00"},  // 2018-10-31 23:59
        {1541041260, "-02:00"},  // 2018-11-01 00:01
        {1551452400, "-02:00"},  // 2019-03-01 12:00
    };
    for (const auto& [instante, esperado] : casos) {
        RelogioFixo relogio(instante);
        EXPECT_EQ(AjustarTZD("", "-03:00", "01/11/2018", "-02:00"), esperado) << instante;
    }
    unsetenv("TZ");
    tzset();
}

// Run by ChangeDayUnderFakeTime in a process whose clock faketime has set.
TEST(AjustarTZD, FollowsTheSystemClock) {
    const char* esperado = std::getenv("TRAVIO_TZD_ESPERADO");
    if (!esperado) {
        GTEST_SKIP() << "runs only under faketime";
    }
    EXPECT_EQ(AjustarTZD("", "-03:00", "01/11/2018", "-02:00"), esperado);
}

TEST(AjustarTZD, ChangeDayUnderFakeTime) {
    const std::pair<const char*, const char*> casos[] = {
        {"2018-10-31 23:59:00", "-03:00"},
        {"2018-11-01 00:01:00", "-02:00"},
        {"2019-03-01 12:00:00", "-02:00"},
    };
    for (const auto& [agora, esperado] : casos) {
        auto r =
            teste::Executar({"faketime", agora, std::filesystem::read_symlink("/proc/self/exe"),
                             "--gtest_filter=AjustarTZD.FollowsTheSystemClock"},
                            "",
                            {std::string("TRAVIO_TZD_ESPERADO=") + esperado,
                             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
        EXPECT_EQ(r.status, 0) << agora << "\n" << r.saida;
        EXPECT_NE(r.saida.find("[  PASSED  ] 1 test"), std::string::npos) << r.saida;
    }
}

class ZonaHoraria : public ::testing::Test {
  protected:
    void Usar(const char* zona) {
        setenv("TZ", zona, 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(ZonaHoraria, SystemOffsetFollowsTheZoneDatabase) {
    const std::pair<const char*, const char*> casos[] = {
        {"America/Sao_Paulo", "-03:00"}, {"America/Manaus", "-04:00"},
        {"America/Noronha", "-02:00"},   {"UTC", "+00:00"},
        {"Asia/Kolkata", "+05:30"},      {"America/St_Johns", "-03:30"},
    };
    for (const auto& [zona, esperado] : casos) {
        Usar(zona);
        // St. John's observes daylight saving; the check only needs its sign and minutes.
        if (std::string(zona) == "America/St_Johns") {
            EXPECT_EQ(FusoHorarioSistema().substr(3), ":30");
            EXPECT_EQ(FusoHorarioSistema()[0], '-');
            continue;
        }
        EXPECT_EQ(FusoHorarioSistema(), esperado) << zona;
    }
}

TEST_F(ZonaHoraria, SystemOffsetIncludesDaylightSavingOfTheMoment) {
    Usar("America/Sao_Paulo");
    const std::pair<std::time_t, const char*> casos[] = {
        {1516000000, "-02:00"},  // January 2018, daylight saving
        {1531600000, "-03:00"},  // July 2018
        {1705000000, "-03:00"},  // January 2024, no daylight saving any more
    };
    for (const auto& [instante, esperado] : casos) {
        RelogioFixo relogio(instante);
        EXPECT_EQ(FusoHorarioSistema(), esperado) << instante;
    }
}

}  // namespace
}  // namespace travio
