#include "log/CustomTextFileKav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "TestSupport.h"
#include "log/ObserverTextFileKav.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::log {
namespace {

using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A name already taken (another run's log of the same minute) is left as it is: the log gets
// a name of the same form beside it.
TEST(LogObserver, WritesEachMessageAsItStandsPlusCrLfInALogOfItsOwn) {
    test::TempDir dir;
    const std::string taken = dir / "calculo.log";
    test::WriteFile(taken, "el log de otra corrida\r\n");
    TkavObserverTextFile log;
    log.OpenForWrite(taken);
    const std::string path = log.FileName();
    EXPECT_THAT(path, ::testing::MatchesRegex(dir / "calculo_[0-9a-z]{6}\\.log"));
    EXPECT_EQ(test::ReadFile(taken), "el log de otra corrida\r\n");
    for (const std::string& m : {std::string(""), std::string("a\r\nb"), std::string("solo\rcr"),
                                 platform::Cp1252(" Perfil de días : 30")})
        log.Update(m);
    log.UpdateProgress(1, 2, 50);
    log.Close(false);
    EXPECT_EQ(test::ReadFile(path),
              "\r\na\r\nb\r\nsolo\rcr\r\n Perfil de d\xED"
              "as : 30\r\n");
}

TEST(LogObserver, RefusesAFolderThatDoesNotExist) {
    test::TempDir dir;
    const std::string path = dir / "no/existe/calculo.log";
    TkavObserverTextFile log;
    EXPECT_THAT([&] { log.OpenForWrite(path); },
                ThrowsMessage<platform::Exception>(StrEq("Error al tratar de crear: " + path)));
    EXPECT_FALSE(log.Abierto());
}

TEST(TextFile, ClosedFileRefusesToWriteAndCloseDeletesOnRequest) {
    test::TempDir dir;
    TkavCustomTextFile file;
    EXPECT_THAT([&] { file.WriteLine("x"); },
                ThrowsMessage<platform::Exception>(
                    StrEq(platform::Cp1252("Se intentó leer en archivo de texto cerrado"))));
    file.Close(true);  // closed: nothing happens
    file.OpenForWrite(dir / "a.txt");
    file.WriteLine("uno");
    file.Close(true);
    EXPECT_FALSE(test::Exists(dir / "a.txt"));
    file.OpenForWrite(dir / "b.txt");
    file.WriteLine("dos");
    file.Close();
    file.OpenForRead(dir / "b.txt", false);
    std::string line;
    EXPECT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "dos");
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_THAT([&] { file.OpenForRead(dir / "c.txt", false); },
                ThrowsMessage<platform::Exception>(StrEq("No es posible encontrar el archivo.")));
}

// The process may write files only up to `bytes` while it lives (a full disk, as the writes see
// it); writes past it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, signal_);
    }

private:
    rlimit saved_{};
    void (*signal_)(int);
};

TEST(TextFile, AFullDiskIsReportedNotIgnored) {
    test::TempDir dir;
    const std::string path = dir / "calculo.log";
    TkavCustomTextFile file;
    {
        const FileSizeLimit full(100000);
        file.OpenForWrite(path);
        // A line larger than the buffer reaches the disk at once; a small one only at close.
        EXPECT_THAT(
            [&] { file.WriteLine(std::string(200000, 'x')); },
            ThrowsMessage<platform::EInOutError>(StartsWith("Error al escribir en: " + path)));
        file.Close();
    }
    {
        const FileSizeLimit full(0);
        const std::string otro = path + ".2";  // a log name is never used twice
        file.OpenForWrite(otro);
        file.WriteLine("corta");
        EXPECT_THAT([&] { file.Close(); },
                    ThrowsMessage<platform::EInOutError>(StartsWith("Error al cerrar: " + otro)));
    }
    EXPECT_FALSE(file.Abierto());
}

}  // namespace
}  // namespace orbisal::log
