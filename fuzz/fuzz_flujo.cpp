// The batch read's stream parser: any rows (the input's lines) end in articles or in the batch
// read's own errors, never in a crash, a hang or another exception.
#include <cstdint>
#include <string>
#include <string_view>

#include "calc/FlujoLectura.h"
#include "db/DAErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbisal::calc;
    std::string_view texto(reinterpret_cast<const char*>(data), size);
    TLectorFlujo lector;
    lector.flujo = TFlujoLectura({}, 100);
    using Clase = TTextoExacto::Clase;
    for (TTextoExacto& t : lector.tipos.perfil) t = {Clase::Entero, 0};
    lector.tipos.perfil[4] = {Clase::Logico, 0};
    lector.tipos.reorden = lector.tipos.unidades = {Clase::Decimal, -5};
    lector.tipos.unidadesJuegos = {Clase::Decimal, -2};
    // The first byte picks the period the sales rows carry.
    const char periodo = texto.empty() ? 'M' : texto.front();
    lector.tipos.columnaPeriodo = periodo == 'M' ? "MES" : periodo == 'S' ? "SEMANA" : "";
    lector.Empezar([&texto](std::string& fila) {
        if (texto.empty()) return false;
        const std::size_t fin = texto.find('\n');
        fila = texto.substr(0, fin);
        texto = fin == std::string_view::npos ? std::string_view() : texto.substr(fin + 1);
        return true;
    });
    try {
        TArticuloLeido articulo;
        while (lector.Siguiente(articulo)) {
        }
    } catch (const orbisal::db::EDatabaseError&) {
        // a stream that is not one of the block's: the run's refusal
    }
    return 0;
}
