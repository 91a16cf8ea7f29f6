// The lock that keeps a second run of a company database from starting.
#include "app/CorridaUnica.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/Boundaries.h"
#include "platform/Descriptor.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"

namespace orbisal::app {
namespace {

[[noreturn]] void SinCandado(const std::string& carpeta, int error) {
    throw platform::Exception(
        platform::Cp1252("No fue posible iniciar el proceso.\r\nNo se pudo abrir el candado que "
                         "impide dos cálculos de la misma base de datos en ") +
        carpeta + ". " + platform::SysErrorMessage(error));
}

// The lock file, made readable by all when we create it: a run as root and one as the service
// user must be able to lock the same file, and flock needs no more than reading.
int AbrirCandado(int carpeta, const std::string& nombre) {
    const int creado =
        openat(carpeta, nombre.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (creado >= 0) {
        fchmod(creado, 0644);  // whatever the umask left
        return creado;
    }
    if (errno != EEXIST) return -1;
    const int fd = openat(carpeta, nombre.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

std::string TCorridaUnica::Nombre(const std::string& baseDeDatos) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a: short, stable, no library
    for (const char c : baseDeDatos) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string("orbisal-") + hex + ".lock";
}

TCorridaUnica::TCorridaUnica(const std::string& carpeta, const std::string& baseDeDatos) {
    const platform::Fd folder(
        open(platform::FsPath(carpeta).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd < 0) SinCandado(carpeta, errno);
    platform::Fd fd(AbrirCandado(folder.fd, Nombre(baseDeDatos)));
    if (fd.fd < 0) SinCandado(carpeta, errno);
    if (flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) SinCandado(carpeta, errno);
        throw platform::Exception(
            platform::Cp1252("No fue posible iniciar el proceso.\r\nOtro cálculo de niveles está "
                             "en curso en la base de datos ") +
            platform::VisibleText(baseDeDatos) +
            platform::Cp1252("; este termina sin cambiar nada."));
    }
    fd_ = fd.release();
}

TCorridaUnica::~TCorridaUnica() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace orbisal::app
