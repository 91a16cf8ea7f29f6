// Text file writer and reader.
#include "log/CustomTextFileKav.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Boundaries.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "platform/SafeFiles.h"
#include "platform/Text1252.h"

namespace orbisal::log {
namespace {
constexpr std::size_t kBufferSize = 64 * 1024;

// A new log, or the emptied previous one of the same name: only a regular file of ours, never
// through a link, and never in a folder where others could swap it (writable by all without
// the sticky bit). nullptr when it cannot be.
std::FILE* CreateLog(const std::string& path) {
    if (platform::IsOpenToOthers(platform::FolderOf(path))) return nullptr;
    const int fd = platform::CreateOwnFile(path);
    if (fd < 0) return nullptr;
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
    if (path.empty()) {
        stream_ = stdout;
        consola_ = true;
    } else {
        stream_ = CreateLog(path);
        if (stream_ == nullptr) throw platform::Exception("Error al tratar de crear: " + path);
        std::setvbuf(stream_, nullptr, _IOFBF, kBufferSize);
        consola_ = false;
    }
    fileName_ = path;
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
