// The terminal progress line.
#include "app/ProgresoConsola.h"

#include "platform/Console.h"
#include "platform/Text1252.h"

namespace orbisal::app {
namespace {

// The carriage return goes back to the first column and ESC[K erases to the end of the line, so
// every draw and the final clear reuse one line.
constexpr const char* kBorrar = "\r\033[K";

}  // namespace

TProgresoConsola::TProgresoConsola(std::FILE* terminal)
    : terminal_(terminal), inicio_(std::chrono::steady_clock::now()) {
    // Both observers point back here so their callbacks update this object's fields; copying is
    // deleted so these pointers never dangle.
    almacenes_.p = this;
    articulos_.p = this;
}

TProgresoConsola::~TProgresoConsola() {
    Terminar();
}

void TProgresoConsola::Terminar() noexcept {
    // A second call returns here, so the destructor after an explicit Terminar does nothing more.
    if (!activo_) return;
    activo_ = false;
    // Nothing was ever drawn, so there is no line to erase.
    if (!visible_) return;
    std::fputs(kBorrar, terminal_);
    std::fflush(terminal_);
}

void TProgresoConsola::ObsAlmacenes::Update(const std::string& mensaje) {
    static const std::string kAlmacen = platform::Cp1252("Almacén: ");
    // Only messages that start with the prefix set the name; any other message is ignored.
    if (mensaje.starts_with(kAlmacen)) p->nombre_ = mensaje.substr(kAlmacen.size());
}

void TProgresoConsola::ObsAlmacenes::UpdateProgress(std::int32_t actual, std::int32_t total,
                                                    std::int32_t) {
    // A new warehouse resets the share to 0 and is always drawn, whatever the time since the last
    // draw.
    p->almacen_ = actual, p->total_ = total, p->porcentaje_ = 0;
    p->Dibujar(true);
}

void TProgresoConsola::ObsArticulos::UpdateProgress(std::int32_t, std::int32_t,
                                                    std::int32_t porcentaje) {
    p->porcentaje_ = porcentaje;
    p->Dibujar(false);
}

void TProgresoConsola::Dibujar(bool siempre) {
    if (!activo_) return;
    const auto ahora = std::chrono::steady_clock::now();
    // A few redraws a second are enough for a person; the run is not slowed by its display.
    if (!siempre && visible_ && ahora - dibujado_ < std::chrono::milliseconds(100)) return;
    dibujado_ = ahora;
    const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(ahora - inicio_).count();
    char tiempo[32];
    // For example 125 seconds elapsed gives "2:05".
    std::snprintf(tiempo, sizeof tiempo, "%lld:%02lld", static_cast<long long>(segundos / 60),
                  static_cast<long long>(segundos % 60));
    const std::string linea = platform::Cp1252("Almacén ") + std::to_string(almacen_) + " de " +
                              std::to_string(total_) + ": " + platform::VisibleText(nombre_) +
                              "  " + std::to_string(porcentaje_) + " %  " + tiempo;
    // The erase sequence goes first, so a shorter line leaves no tail of the longer one before it.
    const std::string texto = kBorrar + platform::ForConsole(terminal_, linea);
    std::fputs(texto.c_str(), terminal_);
    std::fflush(terminal_);
    visible_ = true;
}

}  // namespace orbisal::app
