/*
 * Tests TxmlRegistry, a store of keys and values kept in an XML file. In each test,
 * SettingsFolders points the XDG folders at a temporary folder. The cases cover how key paths and
 * names become element names and back, read-only access, the machine and user roots, recovery from
 * damage through the ".~001~" history copy, what a write keeps of a file, very deep or very large
 * files, two processes writing at once, and MachineLock's rules for its lock file. A store is
 * closed or destroyed before the file is read back, and the SettingsFolders object outlives every
 * store in its test.
 */
#include "db/XmlRegistryKav.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <pugixml.hpp>

#include "db/SettingsFiles.h"
#include "platform/Boundaries.h"
#include "platform/Exception.h"
#include "platform/FileLock.h"
#include "platform/KnownFolders.h"
#include "platform/Text1252.h"

namespace orbisal::db {
namespace {

using test::SettingsFolders;

// Runs of backslashes collapse to one, a trailing one is dropped and a leading one is added. A
// segment that starts with a digit is wrapped in underscores: "2019" becomes "_2019_" and "9a"
// becomes "_9a_", while "b9" stays as it is.
TEST(NormalizeKeyPath, CollapsesSeparatorsAndWrapsLeadingDigits) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\LocalMachine\\\\Software\\Quorvane\\Conexiones\\",
         "\\LocalMachine\\Software\\Quorvane\\Conexiones"},
        {"Software\\2019\\x", "\\Software\\_2019_\\x"},
        {"\\\\\\a", "\\a"},
        {"", ""},
        {"\\9a\\b9", "\\_9a_\\b9"},
    };
    // Streaming c.in names the failing input.
    for (const auto& c : cases) EXPECT_EQ(TxmlRegistry::NormalizeKeyPath(c.in), c.out) << c.in;
}

TEST(XmlStore, MapsNamesToElementsAndBack) {
    SettingsFolders folders;
    {
        TxmlRegistry r;
        // The default access creates keys and writes values; SetAccess(KEY_READ) is used only on
        // the second store below.
        ASSERT_TRUE(r.OpenKey("\\Software\\Quorvane\\Conexiones\\Oficina Central", true));
        r.WriteInteger("Tipo de acceso", 1);
        r.OpenKey("\\Software\\Quorvane\\Conexiones\\2019", true);
        r.WriteString("Directorio de datos", platform::Cp1252("/datos/año/"));
        r.OpenKey(platform::Cp1252("\\Software\\Quorvane\\Conexiones\\Sucursal Peña"), true);
        r.WriteInteger("Protocolo", 3);
        r.CloseKey();
    }
    const std::string xml = test::ReadFile(folders.MachineFile());
    // A space and the non-ASCII ñ of "Peña" each become "_", and "2019" becomes "_2019_". The
    // value, passed through Cp1252 when written, appears in the file as the unconverted literal.
    for (const char* element :
         {"<Oficina_Central>", "<_2019_>", "<Sucursal_Pe_a>", "<Tipo_de_acceso>1<", "/datos/año/"})
        EXPECT_NE(xml.find(element), std::string::npos) << element << "\n" << xml;
    // Dropping ".xml" (4 characters) from the file name gives the history copy's name; after the
    // write it holds the same text as the file.
    EXPECT_EQ(test::ReadFile(folders.MachineFile().substr(0, folders.MachineFile().size() - 4) +
                             ".~001~"),
              xml);

    TxmlRegistry r;
    r.SetAccess(KEY_READ);
    ASSERT_TRUE(r.OpenKey("\\Software\\Quorvane\\Conexiones", false));
    platform::TStringList names;
    r.GetKeyNames(names);
    // Element names map back with "_" read as a space, so "Sucursal Peña" returns as "Sucursal Pe
    // a" while "_2019_" returns as "2019".
    EXPECT_EQ(names.Items(),
              (std::vector<std::string>{"Oficina Central", "2019", "Sucursal Pe a"}));
    ASSERT_TRUE(r.OpenKey("\\Software\\Quorvane\\Conexiones\\2019", false));
    EXPECT_EQ(r.ReadString("Directorio de datos"), platform::Cp1252("/datos/año/"));
    EXPECT_TRUE(r.ValueExists("Directorio de datos"));
    EXPECT_FALSE(r.ValueExists("Nada"));
    // A missing value reads as "" or 0 rather than failing, while a missing key makes OpenKey with
    // create false return false.
    EXPECT_EQ(r.ReadString("Nada"), "");
    EXPECT_EQ(r.ReadInteger("Nada"), 0);
    EXPECT_FALSE(r.OpenKey("\\Software\\Quorvane\\Otra", false));
}

TEST(XmlStore, OnlyElementsWithChildrenAreKeys) {
    SettingsFolders folders;
    // <Vacia/> has no children and <Valor> holds only text, so neither is listed as a key; <Valor>
    // still reads as a value of Conexiones.
    folders.WriteMachine(
        "<ProgramData><LocalMachine><Software><Quorvane><Conexiones>"
        "<Vacia/><Valor>7</Valor><Llena><Tipo_de_acceso>abc</Tipo_de_acceso></Llena>"
        "</Conexiones></Quorvane></Software></LocalMachine></ProgramData>");
    TxmlRegistry r;
    // A path without the leading backslash opens the same key.
    ASSERT_TRUE(r.OpenKey("Software\\Quorvane\\Conexiones", false));
    platform::TStringList names;
    r.GetKeyNames(names);
    EXPECT_EQ(names.Items(), (std::vector<std::string>{"Llena"}));
    EXPECT_EQ(r.ReadInteger("Valor"), 7);
    r.OpenKey("Software\\Quorvane\\Conexiones\\Llena", false);
    // Text that is not a number throws EConvertError; only a missing value reads as 0.
    EXPECT_THAT([&] { r.ReadInteger("Tipo de acceso"); },
                ::testing::ThrowsMessage<platform::EConvertError>(
                    ::testing::StrEq("'abc' is not a valid integer value")));
}

TEST(XmlStore, AReadOnlyStoreNeverWrites) {
    SettingsFolders folders;
    const std::string original =
        "<ProgramData><LocalMachine><A><B>1</B></A></LocalMachine></ProgramData>";
    folders.WriteMachine(original);
    {
        TxmlRegistry r;
        r.SetAccess(KEY_READ);
        // Under KEY_READ, OpenKey with create still returns true for a key that does not exist,
        // and writes are dropped without an error.
        EXPECT_TRUE(r.OpenKey("\\X\\Y", true));
        r.WriteInteger("Z", 5);
        EXPECT_FALSE(r.ValueExists("Z"));
        r.CloseKey();
        r.OpenKey("\\X", true);
    }
    // The folder shows no history copy or lock file beside the untouched file.
    EXPECT_EQ(test::ReadFile(folders.MachineFile()), original);
    EXPECT_EQ(test::ListDir(folders.MachineFile().substr(0, folders.MachineFile().rfind('/'))),
              (std::vector<std::string>{"ProgramData.xml"}));
}

TEST(XmlStore, TheUserRootReadsTheUserFile) {
    SettingsFolders folders;
    test::WriteFile(folders.UserFile(),
                    "<ProgramData><CurrentUser><" + platform::CurrentUserName() +
                        "><Software><Color>3</Color></Software></" + platform::CurrentUserName() +
                        "></CurrentUser></ProgramData>");
    TxmlRegistry r;
    // The current-user root lives in the user file, under the user's own name.
    r.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_EQ(r.RootPrefix(), "\\CurrentUser\\" + platform::CurrentUserName() + "\\");
    ASSERT_TRUE(r.OpenKey("Software", false));
    EXPECT_EQ(r.ReadInteger("Color"), 3);
    // This root value gives the "\Unknown\" prefix, and the store's file is then the machine file.
    r.SetRootKey(0x80000003);
    EXPECT_EQ(r.RootPrefix(), "\\Unknown\\");
    EXPECT_EQ(r.Storage().FileName(), folders.MachineFile());
}

TEST(XmlStore, GarbageBeforeTheRootIsRecoveredFromTheHistoryCopy) {
    SettingsFolders folders;
    const std::string good =
        "<ProgramData><LocalMachine><K><V>1</V></K></LocalMachine></ProgramData>";
    const std::string history =
        folders.MachineFile().substr(0, folders.MachineFile().size() - 4) + ".~001~";
    const struct {
        const char* name;
        std::string historyContent;
        bool withHistory;
        std::string after;
    } cases[] = {
        {"history restores", good, true, good},
        {"no history empties", "", false, ""},
        {"damaged history empties", "basura<ProgramData/>", true, ""},
    };
    for (const auto& c : cases) {
        // Clearing the copy a previous case left means each case has a history copy only if it
        // writes one.
        std::remove(history.c_str());
        if (c.withHistory) test::WriteFile(history, c.historyContent);
        // The damaged file's own V=2 is never read. The result is 1 from a good history copy, or 0
        // with the file emptied when there is no copy or it is damaged too.
        folders.WriteMachine(
            "\x01\x02 not xml "
            "<ProgramData><LocalMachine><K><V>2</V></K></LocalMachine></ProgramData>");
        TxmlRegistry r;
        r.OpenKey("K", false);
        EXPECT_EQ(r.ReadInteger("V"), c.after.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(test::ReadFile(folders.MachineFile()), c.after) << c.name;
    }
}

// The history copy is named after the file's own extension, wherever ".xml" appears in the
// folders above it; the copy of a folder named like an XML file is never used, nor written.
TEST(XmlStore, TheHistoryCopyIsFoundBesideTheFileInAnyFolder) {
    test::TempDir dir;
    // The folder's name contains ".xml", yet the history copy is looked for only beside the file,
    // and nothing is created next to the folder.
    const std::string folder = dir / "app.xmld";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/ProgramData.xml";
    const std::string good =
        "<ProgramData><LocalMachine><K><V>1</V></K></LocalMachine></ProgramData>";
    test::WriteFile(folder + "/ProgramData.~001~", good);
    test::WriteFile(file, "basura <ProgramData/>");
    // This constructor takes the file and its root element name instead of finding the file
    // through the known folders.
    TxmlRegistry r(file, "ProgramData");
    r.OpenKey("K", false);
    EXPECT_EQ(r.ReadInteger("V"), 1);
    EXPECT_EQ(test::ReadFile(file), good);
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"app.xmld"});
}

// A UTF-16 file's byte-order mark is no damage: the file is read, in either byte order, and
// left as it is.
TEST(XmlStore, AUtf16FileIsReadNotWiped) {
    SettingsFolders folders;
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><ProgramData><LocalMachine><K>"
        "<V>7</V><T>Compañía</T></K></LocalMachine></ProgramData>";
    // U+FEFF, the byte-order mark, is the first unit.
    std::u16string units = u"\xFEFF";
    // Each non-ASCII character here is a two-byte UTF-8 sequence. For ñ (C3 B1) the unit is ((0xC3
    // & 0x1F) << 6) | (0xB1 & 0x3F) = 0xF1.
    for (std::size_t i = 0; i < text.size();) {  // the text is ASCII but for ñ and í
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            units += static_cast<char16_t>(c);
            ++i;
        } else {
            units += static_cast<char16_t>(((c & 0x1F) << 6) | (text[i + 1] & 0x3F));
            i += 2;
        }
    }
    for (const bool little : {true, false}) {
        std::string bytes;
        for (char16_t u : units) {
            // Little-endian puts the low byte first, so the mark is written FF FE; big-endian
            // writes FE FF.
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        folders.WriteMachine(bytes);
        TxmlRegistry r;
        r.SetAccess(KEY_READ);
        r.OpenKey("K", false);
        EXPECT_EQ(r.ReadInteger("V"), 7) << little;
        EXPECT_EQ(r.ReadString("T"), platform::Cp1252("Compañía")) << little;
        EXPECT_EQ(test::ReadFile(folders.MachineFile()), bytes) << little;
    }
}

// A write changes the values written and nothing else of the file: its declaration, comments,
// processing instructions, mode and owner stay.
TEST(XmlStore, AWriteKeepsTheFilesOtherContentAndPermissions) {
    SettingsFolders folders;
    folders.WriteMachine(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<!-- conexiones de la oficina -->\n<?suite version=\"7\"?>\n"
        "<ProgramData><LocalMachine><K><V>1</V></K></LocalMachine></ProgramData>\n");
    // The mode is set beforehand, so the check below shows the write kept it instead of giving the
    // file a new one.
    chmod(folders.MachineFile().c_str(), 0640);
    {
        TxmlRegistry r;
        r.OpenKey("K", true);
        r.WriteInteger("V", 2);
        r.CloseKey();
    }
    const std::string text = test::ReadFile(folders.MachineFile());
    // rfind with position 0 returns 0 only when the text starts with the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u)
        << text;
    EXPECT_THAT(text, ::testing::HasSubstr("<!-- conexiones de la oficina -->"));
    EXPECT_THAT(text, ::testing::HasSubstr("<?suite version=\"7\"?>"));
    EXPECT_THAT(text, ::testing::HasSubstr("<V>2</V>"));
    struct stat st {};
    stat(folders.MachineFile().c_str(), &st);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(XmlStore, OtherDamageKeepsWhatWasReadable) {
    SettingsFolders folders;
    const struct {
        const char* name;
        std::string content;
        int value;
    } cases[] = {
        {"truncated", "<ProgramData><LocalMachine><K><V>4</V></K><L><W>", 4},
        {"mismatched", "<ProgramData><LocalMachine><K><V>5</V></K></Oops></ProgramData>", 5},
        {"empty", "", 0},
        {"invalid utf-8",
         "<ProgramData><LocalMachine><K><V>6</V><T>\xFF\xFE</T></K></LocalMachine></ProgramData>",
         6},
        {"not a settings file", "<Otra><LocalMachine><K><V>7</V></K></LocalMachine></Otra>", 0},
    };
    for (const auto& c : cases) {
        // Each case overwrites the file. KEY_READ below keeps the store from writing, so the file
        // must still equal c.content.
        folders.WriteMachine(c.content);
        TxmlRegistry r;
        r.SetAccess(KEY_READ);
        r.OpenKey("K", false);
        // Values before the damage survive: 4 from the truncated file, 5 despite the wrong closing
        // tag, and 6 despite the bad bytes in T. An empty file or another root element gives 0.
        EXPECT_EQ(r.ReadInteger("V"), c.value) << c.name;
        // Bytes that are not UTF-8 are never read as some other text.
        if (std::string(c.name) == "invalid utf-8")
            EXPECT_THROW(r.ReadString("T"), platform::EEncodingError);
        else
            r.ReadString("T");
        EXPECT_EQ(test::ReadFile(folders.MachineFile()), c.content) << c.name;  // only read
    }
}

TEST(XmlStore, SurvivesDeepAndHugeFiles) {
    SettingsFolders folders;
    std::string deep = "<ProgramData><LocalMachine>";
    // 20000 nested levels come before the key, so both reading and writing back cross that depth.
    for (int i = 0; i < 20000; ++i) deep += "<n>";
    for (int i = 0; i < 20000; ++i) deep += "</n>";
    deep += "<K><V>8</V></K></LocalMachine></ProgramData>";
    std::string huge = "<ProgramData><LocalMachine><K><V>9</V></K><Big>";
    // 20 << 20 is 20,971,520 characters, about 20 MiB of text.
    huge += std::string(20 << 20, 'x') + "</Big></LocalMachine></ProgramData>";
    for (const auto& [content, value] : {std::pair{deep, 8}, std::pair{huge, 9}}) {
        folders.WriteMachine(content);
        TxmlRegistry r;
        r.OpenKey("K", false);
        EXPECT_EQ(r.ReadInteger("V"), value);
        r.OpenKey("Nuevo", true);
        r.WriteInteger("X", 1);
        r.CloseKey();  // written back whole
        pugi::xml_document doc;
        // Reparsing with pugixml checks that the file written back is well formed.
        EXPECT_TRUE(doc.load_file(folders.MachineFile().c_str()));
    }
}

TEST(XmlStore, TwoProcessesWritingAtOnceLeaveAWellFormedFile) {
    SettingsFolders folders;
    // Each round is a store of its own that opens, writes two values and closes; the
    // 2000-character padding makes each write of the file larger.
    auto writer = [&](const char* key) {
        for (int i = 0; i < 40; ++i) {
            TxmlRegistry r;
            r.OpenKey(std::string("\\Prueba\\") + key, true);
            r.WriteInteger("Vuelta", i);
            r.WriteString("Relleno", std::string(2000, 'r'));
            r.CloseKey();
        }
    };
    // After fork both processes write the same machine file, found through the same environment.
    const pid_t child = fork();
    if (child == 0) {
        // An exception in the child becomes exit status 1 instead of unwinding into the test
        // framework copied from the parent; _exit skips the parent's exit handlers.
        try {
            writer("Hijo");
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    writer("Padre");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(folders.MachineFile().c_str()));
    // The last write of all is the last round of one of the two, with its own key.
    TxmlRegistry r;
    r.OpenKey("\\Prueba\\Padre", false);
    const int padre = r.ReadInteger("Vuelta");
    r.OpenKey("\\Prueba\\Hijo", false);
    // Only the process that wrote last is sure to show its final round, 39; the other key may hold
    // an earlier one.
    EXPECT_TRUE(padre == 39 || r.ReadInteger("Vuelta") == 39);
    const auto files =
        test::ListDir(folders.MachineFile().substr(0, folders.MachineFile().rfind('/')));
    // Exactly one history copy and the lock file are left beside the file, after 80 writes.
    EXPECT_EQ(files, (std::vector<std::string>{"ProgramData.xml", "ProgramData.xml.lock",
                                               "ProgramData.~001~"}));
}

// Another process that holds a flock on a file or folder until it is killed.
class LockHolder {
public:
    // The pipe makes the constructor wait until the child holds the lock, so the test body never
    // runs before it.
    explicit LockHolder(const std::string& path) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_ = fork();
        if (pid_ == 0) {
            // O_RDONLY opens a folder as well as a file, and read access is enough for flock.
            const int fd = open(path.c_str(), O_RDONLY);
            flock(fd, LOCK_EX);
            (void)!write(ready[1], "x", 1);
            // The child only waits for the SIGKILL the destructor sends.
            for (;;) pause();
        }
        char c;
        (void)!read(ready[0], &c, 1);
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHolder() {
        kill(pid_, SIGKILL);
        // Reaping the killed child leaves no zombie behind.
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_;
};

// Whoever can read the settings folder can flock it (as an earlier version did): a read needs
// no lock at all.
TEST(MachineLock, ALockOnTheFolderDoesNotDelayARead) {
    SettingsFolders folders;
    folders.WriteMachine("<ProgramData><LocalMachine><K><V>1</V></K></LocalMachine></ProgramData>");
    // The lock is taken on the settings folder, not on the file or its lock file.
    const LockHolder holder(folders.MachineFile().substr(0, folders.MachineFile().rfind('/')));
    const auto start = std::chrono::steady_clock::now();
    TxmlRegistry r;
    r.OpenKey("K", false);
    EXPECT_EQ(r.ReadInteger("V"), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(MachineLock, AHeldRewriteLockIsWaitedForOnlySoLong) {
    SettingsFolders folders;
    folders.WriteMachine("<ProgramData><LocalMachine><K><V>1</V></K></LocalMachine></ProgramData>");
    // LockName gives the file's name plus ".lock", as the message checked below shows.
    const std::string lock = platform::MachineLock::LockName(folders.MachineFile());
    test::WriteFile(lock, "");
    // 0600 is needed because a lock file others can open is refused, as the next test shows.
    chmod(lock.c_str(), 0600);
    {
        const LockHolder holder(lock);
        const auto start = std::chrono::steady_clock::now();
        // A store built with a duration waits that long for the lock: 300 ms here, well under the
        // 5 s bound below.
        TxmlRegistry r(std::chrono::milliseconds(300));
        r.OpenKey("K", true);
        r.WriteInteger("V", 2);
        try {
            // Flush needs the lock; with the lock held elsewhere it must throw EInOutError rather
            // than write.
            r.Storage().Flush();
            ADD_FAILURE() << "the settings were written under another process's lock";
        } catch (const platform::EInOutError& e) {
            EXPECT_THAT(e.Message(),
                        ::testing::HasSubstr(platform::Cp1252("está tomado por otro proceso")));
            EXPECT_THAT(e.Message(), ::testing::HasSubstr("ProgramData.xml.lock"));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// A lock file others may open (or another user's) is never used: anyone could hold it.
TEST(MachineLock, ALockFileOthersCanOpenIsRefused) {
    SettingsFolders folders;
    folders.WriteMachine("<ProgramData/>");
    const std::string lock = platform::MachineLock::LockName(folders.MachineFile());
    test::WriteFile(lock, "");
    chmod(lock.c_str(), 0644);
    // With mode 0644 constructing the lock throws; after chmod 0600 the same file is accepted.
    EXPECT_THROW(platform::MachineLock{folders.MachineFile()}, platform::EInOutError);
    chmod(lock.c_str(), 0600);
    EXPECT_NO_THROW(platform::MachineLock{folders.MachineFile()});
}

}  // namespace
}  // namespace orbisal::db
