// Text file writer and reader.
#include "log/CustomTextFileKav.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/Boundaries.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "platform/SafeFiles.h"
#include "platform/Text1252.h"
#include "platform/TrustedFolder.h"

namespace orbisal::log {
namespace {
constexpr std::size_t kBufferSize = 64 * 1024;

// Closes a descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// A name of the same form no one can have taken beforehand: "calculo_..._k3x9qz.log".
std::string OtroNombre(const std::string& nombre) {
    static std::random_device device;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const std::size_t punto = nombre.rfind('.');
    std::string sufijo = "_";
    for (int i = 0; i < 6; ++i) sufijo += digits[device() % 36];
    return punto == std::string::npos ? nombre + sufijo
                                      : nombre.substr(0, punto) + sufijo + nombre.substr(punto);
}

// A new log, never through a link, and only in a folder no one else can change (see
// TrustedFolder.h). A log is never emptied or shared: when its name is taken (another run of
// the same minute, or, in a folder all may write in, a name someone took beforehand), it gets
// a name of the same form that no one could guess. nullptr when it cannot be.
std::FILE* CreateLog(std::string& path) {
    const platform::TrustedFolder folder = platform::OpenTrustedFolder(platform::FolderOf(path));
    if (folder.Fd < 0) return nullptr;
    const Fd guard{folder.Fd};
    const std::size_t slash = path.find_last_of('/');
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = path.substr(prefix.size());
    int fd = platform::CreateOwnFileAt(folder.Fd, name, true);
    for (int intento = 0; fd < 0 && (folder.Shared || errno == EEXIST) && intento < 8; ++intento) {
        name = OtroNombre(path.substr(prefix.size()));
        fd = platform::CreateOwnFileAt(folder.Fd, name, true);
    }
    if (fd < 0) return nullptr;
    path = prefix + name;
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) close(fd);
    return stream;
}

}  // namespace

TkavCustomTextFile::~TkavCustomTextFile() {
    try {
        Close(false);
    } catch (...) {  // a destructor never throws; Close() is the call that reports failure
    }
}

void TkavCustomTextFile::OpenForWrite(const std::string& path) {
    Close(false);
    std::string creado = path;
    if (path.empty()) {
        stream_ = stdout;
        consola_ = true;
    } else {
        stream_ = CreateLog(creado);
        if (stream_ == nullptr) throw platform::Exception("Error al tratar de crear: " + path);
        std::setvbuf(stream_, nullptr, _IOFBF, kBufferSize);
        consola_ = false;
    }
    fileName_ = creado;
    abierto_ = true;
    escritura_ = true;
}

void TkavCustomTextFile::OpenForRead(const std::string& path, bool opcion) {
    Close(false);
    stream_ = std::fopen(platform::FsPath(path).c_str(), "rbe");
    if (stream_ == nullptr) throw platform::Exception("No es posible encontrar el archivo.");
    consola_ = false;
    fileName_ = path;
    abierto_ = true;
    escritura_ = false;
    opcion_ = opcion;
}

void TkavCustomTextFile::CheckOpen() const {
    if (!abierto_)
        throw platform::Exception(platform::Cp1252("Se intentó leer en archivo de texto cerrado"));
}

void TkavCustomTextFile::WriteLine(std::string_view text) {
    CheckOpen();
    const std::string out = consola_ ? platform::ForConsole(stream_, text) : std::string(text);
    const bool ok = std::fwrite(out.data(), 1, out.size(), stream_) == out.size() &&
                    std::fwrite("\r\n", 1, 2, stream_) == 2 &&
                    (!consola_ || std::fflush(stream_) == 0);
    if (!ok) {
        const int err = errno;
        std::clearerr(stream_);
        throw platform::EInOutError(
            "Error al escribir en: " +
            (consola_ ? platform::Cp1252("la salida estándar") : fileName_) + ". " +
            platform::SysErrorMessage(err));
    }
}

void TkavCustomTextFile::Flush() {
    CheckOpen();
    struct stat st {};
    const bool flushed = std::fflush(stream_) == 0;
    const int err = errno;
    if (!flushed) {
        std::clearerr(stream_);
        throw platform::EInOutError("Error al escribir en: " + fileName_ + ". " +
                                    platform::SysErrorMessage(err));
    }
    if (!consola_ && fstat(fileno(stream_), &st) == 0 && st.st_nlink == 0)
        throw platform::EInOutError("Error al escribir en: " + fileName_ + ". " +
                                    platform::Cp1252("El archivo ya no existe."));
}

bool TkavCustomTextFile::ReadLine(std::string& line) {
    CheckOpen();
    line.clear();
    int c = 0;
    while ((c = std::fgetc(stream_)) != EOF) {
        if (c == '\n') break;
        if (c == '\r') {
            const int next = std::fgetc(stream_);
            if (next != '\n' && next != EOF) std::ungetc(next, stream_);
            break;
        }
        line += static_cast<char>(c);
    }
    if (c == EOF && line.empty()) return false;
    return true;
}

void TkavCustomTextFile::Close(bool borrar) {
    if (!abierto_) return;
    std::FILE* stream = stream_;
    const bool consola = consola_;
    const std::string name = fileName_;
    stream_ = nullptr;
    consola_ = false;
    fileName_.clear();
    abierto_ = false;
    const int rc = consola ? std::fflush(stream) : std::fclose(stream);
    const int err = errno;
    if (borrar && !consola) std::remove(platform::FsPath(name).c_str());
    if (rc != 0)
        throw platform::EInOutError(
            "Error al cerrar: " + (consola ? platform::Cp1252("la salida estándar") : name) + ". " +
            platform::SysErrorMessage(err));
}

}  // namespace orbisal::log
