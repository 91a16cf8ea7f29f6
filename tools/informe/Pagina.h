// The preview's page: a fixed frame of HTML around the figures computed by the writer, the
// run's data (compressed, as DisenoDatos.h lays it out) and the page's own CSS and script,
// which are files of their own built into the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SafeFiles.h"
#include "tools/informe/FlujoComprimido.h"

namespace orbisal::tools {

// The figures of one warehouse, for the summary at the top of the page.
struct TResumenAlmacen {
    std::string Nombre;  // cp1252
    std::int64_t Calculados = 0, Omitidos = 0, Suben = 0, Bajan = 0, Iguales = 0;
    double CambioMaximo = 0, CambioMinimo = 0;
};

// What the page shows besides the data. Text is UTF-8.
struct TContenidoPagina {
    std::string Empresa, Configuracion;
    std::vector<TResumenAlmacen> Resumen;  // one per warehouse, the same order
    std::string Meta;                      // the data's small facts, JSON
};

// Writes the whole page; raises when the page or a stream cannot be written.
void EscribirPagina(platform::FileReplacement& pagina, const TContenidoPagina& contenido,
                    TFlujoComprimido& tabla, TFlujoComprimido& series);

// A number as a program reads it: a decimal point, whatever the regional settings.
std::string Numero(double x);

// A name as the page shows it, from cp1252: a control character in it becomes visible, not a
// line break.
std::string TextoVisible(const std::string& cp1252);

// Text made safe inside an element or an attribute's quotes.
std::string Html(const std::string& utf8);

}  // namespace orbisal::tools
