// Finding a run's own log and its last message.
#include "tools/run/Motivo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "platform/Descriptor.h"
#include "platform/Text1252.h"
#include "platform/TrustedFolder.h"

namespace orbisal::tools {
namespace {

constexpr off_t kCola = 64 * 1024;  // the last message is in the log's last lines

using platform::Fd;

// The size check needs at least one character between "calculo_" (8 characters) and ".log" (4), so
// "calculo_.log", at 12 characters, is rejected.
bool EsLog(const std::string& nombre) {
    return nombre.starts_with("calculo_") && nombre.size() > 12 && nombre.ends_with(".log");
}

// Compares seconds, then nanoseconds; an equal instant counts, so a log changed in the same coarse
// clock tick as the start still belongs to the run.
bool NoAntes(const timespec& t, const timespec& inicio) {
    return t.tv_sec > inicio.tv_sec || (t.tv_sec == inicio.tv_sec && t.tv_nsec >= inicio.tv_nsec);
}

// The file's last kCola bytes when it is one the run may have written.
std::optional<std::string> Cola(int carpeta, const char* nombre, const timespec& inicio,
                                timespec& cambiado) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO for
    // a writer.
    const Fd f{openat(carpeta, nombre, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat st {};
    if (f.fd < 0 || fstat(f.fd, &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        !NoAntes(st.st_mtim, inicio))
        return std::nullopt;
    // Example: a 100 KiB file is read from offset 36 KiB, leaving its last 64 KiB; a 10 KiB file
    // is read whole from 0.
    const off_t desde = st.st_size > kCola ? st.st_size - kCola : 0;
    std::string bytes(static_cast<std::size_t>(st.st_size - desde), '\0');
    const ssize_t n = pread(f.fd, bytes.data(), bytes.size(), desde);
    if (n < 0) return std::nullopt;
    // A short read leaves only the bytes actually read.
    bytes.resize(static_cast<std::size_t>(n));
    cambiado = st.st_mtim;
    return bytes;
}

}  // namespace

std::optional<std::string> LogDeLaCorrida(const std::string& carpeta, const timespec& inicio) {
    const platform::TrustedFolder confiable = platform::OpenTrustedFolder(carpeta);
    if (confiable.Fd < 0) return std::nullopt;
    const Fd ruta{confiable.Fd};
    const int listado = openat(ruta.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listado < 0) return std::nullopt;
    DIR* dir = fdopendir(listado);
    if (dir == nullptr) {  // the descriptor is still ours only when fdopendir fails
        close(listado);
        return std::nullopt;
    }
    std::optional<std::string> elegido;
    timespec mas_nuevo{};
    while (const dirent* e = readdir(dir)) {
        if (!EsLog(e->d_name)) continue;
        timespec cambiado{};
        auto cola = Cola(dirfd(dir), e->d_name, inicio, cambiado);
        // The first readable candidate is always taken; on equal times the later one in directory
        // order wins.
        if (cola && (!elegido || NoAntes(cambiado, mas_nuevo)))
            elegido = std::move(cola), mas_nuevo = cambiado;
    }
    closedir(dir);
    return elegido;
}

std::string UltimoMensaje(const std::string& log) {
    std::istringstream in(log);
    std::string mensaje;
    // Example: "Error X", then "-detalle", then a blank line gives "Error X -detalle"; any later
    // line not starting with "-" replaces it.
    for (std::string linea; std::getline(in, linea);) {
        std::erase(linea, '\r');
        if (linea.find_first_not_of(" \t") == std::string::npos) continue;
        if (linea[0] == '-')
            mensaje += " " + linea;
        else
            mensaje = linea;
    }
    return platform::VisibleText(mensaje);
}

}  // namespace orbisal::tools
