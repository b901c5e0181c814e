#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Arquivos.h"
#include "platform/TravaArquivo.h"
#include "support/PastaTemporaria.h"

namespace travio {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

TEST(TravaArquivo, OneHolderAtATimeAndNoFileLeftBehind) {
    teste::PastaTemporaria pasta;
    const std::string caminho = (pasta.Caminho() / "numero.trava").string();
    {
        auto primeira = TravaArquivo::Adquirir(caminho, milliseconds(0));
        ASSERT_TRUE(primeira.has_value());
        EXPECT_FALSE(TravaArquivo::Adquirir(caminho, milliseconds(100)).has_value());
        // Another lock name is another number: it does not wait.
        EXPECT_TRUE(
            TravaArquivo::Adquirir((pasta.Caminho() / "outro.trava").string(), milliseconds(0))
                .has_value());
    }
    EXPECT_FALSE(fs::exists(caminho));
    EXPECT_TRUE(TravaArquivo::Adquirir(caminho, milliseconds(0)).has_value());
}

TEST(TravaArquivo, WaiterGetsTheLockWhenTheHolderDies) {
    teste::PastaTemporaria pasta;
    const std::string caminho = (pasta.Caminho() / "numero.trava").string();
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        auto trava = TravaArquivo::Adquirir(caminho, milliseconds(1000));
        const char pronto = trava ? '1' : '0';
        (void)!write(tubo[1], &pronto, 1);
        pause();
        _exit(0);
    }
    char pronto = 0;
    ASSERT_EQ(read(tubo[0], &pronto, 1), 1);
    ASSERT_EQ(pronto, '1');
    EXPECT_FALSE(TravaArquivo::Adquirir(caminho, milliseconds(50)).has_value());
    kill(filho, SIGKILL);
    waitpid(filho, nullptr, 0);
    close(tubo[0]);
    close(tubo[1]);
    // A killed holder leaves its file, but not its lock.
    EXPECT_TRUE(TravaArquivo::Adquirir(caminho, milliseconds(1000)).has_value());
}

TEST(TravaArquivo, FolderThatCannotHoldTheFileFails) {
    EXPECT_THROW(TravaArquivo::Adquirir("/nao/existe/numero.trava", milliseconds(0)), ErroArquivo);
}

}  // namespace
}  // namespace travio
