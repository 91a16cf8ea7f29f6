// The page's frame.
#include "tools/informe/Pagina.h"

#include <cerrno>

#include "platform/Boundaries.h"
#include "platform/Convert.h"
#include "platform/Exception.h"
#include "platform/Text1252.h"
#include "tools/informe/Recursos.h"

namespace orbisal::tools {
namespace {

// Funnels every write of the page through one check: a failed FileReplacement::Write becomes a
// platform::Exception with the system's message, so EscribirPagina can chain its pieces with <<
// and stop at the first failure.
class Escritor {
public:
    explicit Escritor(platform::FileReplacement& f) : f_(f) {}
    Escritor& operator<<(const std::string& texto) {
        // errno is read straight after the failed Write, before anything else can overwrite it.
        if (!f_.Write(texto))
            throw platform::Exception("No fue posible escribir el informe: " +
                                      platform::SysErrorMessage(errno));
        return *this;
    }

private:
    platform::FileReplacement& f_;
};

// Builds one row of the summary table. The name goes from cp1252 to visible UTF-8 and is then
// escaped. The counts are written as integers, and both changes go through Numero.
std::string FilaResumen(const TResumenAlmacen& r) {
    const auto celda = [](const std::string& x) { return "<td>" + x + "</td>"; };
    return "<tr><td class=\"t\">" + Html(TextoVisible(r.Nombre)) + "</td>" +
           celda(std::to_string(r.Calculados)) + celda(std::to_string(r.Omitidos)) +
           celda(std::to_string(r.Suben)) + celda(std::to_string(r.Bajan)) +
           celda(std::to_string(r.Iguales)) + celda(Numero(r.CambioMinimo)) +
           celda(Numero(r.CambioMaximo)) + "</tr>\n";
}

}  // namespace

std::string Numero(double x) {
    // Built once and shared by every call, so each number is formatted with the same settings.
    static const platform::TFormatSettings punto;
    return platform::FloatToStr(x, punto);
}

std::string TextoVisible(const std::string& cp1252) {
    return platform::Cp1252ToUtf8(platform::VisibleText(cp1252));
}

// Escapes byte by byte. The bytes of a multi-byte UTF-8 character never equal these four ASCII
// characters, so they pass through unchanged. For example, a<"b" becomes a&lt;&quot;b&quot;. A
// single quote is left as it is, so attribute values must sit inside double quotes, as this page
// writes them.
std::string Html(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void EscribirPagina(platform::FileReplacement& pagina, const TContenidoPagina& c,
                    TFlujoComprimido& tabla, TFlujoComprimido& series) {
    Escritor w(pagina);
    // The page may fetch nothing: its data, style and script are all inside it.
    w << "<!DOCTYPE html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"
         "<title>Vista previa de niveles de inventario</title><style>"
      << kEstiloPagina << "</style></head><body>\n<h1>Vista previa de niveles de inventario</h1>\n"
      << "<p id=\"configuracion\">Empresa " + Html(c.Empresa) + ". " + Html(c.Configuracion) +
             " Nada de esto se guardó en la base de datos.</p>\n"
      << "<h2>Resumen por almacén</h2>\n<table id=\"resumen\"><thead><tr><th class=\"t\">"
         "Almacén</th><th>Calculados</th><th>Omitidos por su perfil</th><th>Máximo sube</th>"
         "<th>Máximo baja</th><th>Sin cambio</th><th>Cambio del mínimo</th><th>Cambio del "
         "máximo</th></tr></thead><tbody>\n";
    // Gathered while the summary rows are written. Each option's value is the warehouse's position
    // in Resumen, so the list follows the same order as the summary table.
    std::string almacenes;
    for (std::size_t k = 0; k < c.Resumen.size(); ++k) {
        w << FilaResumen(c.Resumen[k]);
        almacenes += "<option value=\"" + std::to_string(k) + "\">" +
                     Html(TextoVisible(c.Resumen[k].Nombre)) + "</option>";
    }
    w << "</tbody></table>\n<h2>Artículos</h2>\n<div id=\"controles\">"
         "<input id=\"filtro\" type=\"search\" placeholder=\"Filtrar por nombre\" "
         "aria-label=\"Filtrar por nombre\"> <select id=\"almacen\" aria-label=\"Almacén\">"
         "<option value=\"\">Todos los almacenes</option>"
      << almacenes
      << "</select> <select id=\"mostrar\" aria-label=\"Mostrar\">"
         "<option value=\"calculados\">Calculados</option>"
         "<option value=\"cambios\">Solo con cambios</option>"
         "<option value=\"omitidos\">Omitidos por su perfil</option></select> "
         "<span id=\"cuenta\">Cargando…</span></div>\n"
         "<div id=\"detalle\" hidden></div>\n"
         "<div id=\"marco\"><table id=\"articulos\"><thead><tr></tr></thead><tbody></tbody>"
         "</table></div>\n<p>Las barras son la venta de cada periodo (azul) y la venta de "
         "juegos (naranja); los periodos descartados como atípicos se ven tenues; la línea es "
         "la venta promedio de los periodos considerados.</p>\n"
         "<script type=\"application/json\" id=\"meta\">"
      << c.Meta << "</script>\n<script type=\"application/octet-stream\" id=\"tabla\">";
    // The compressed table is copied into the page as base64, inside a data script element,
    // without going through Escritor. A failure here is raised by CopiarBase64 itself.
    tabla.CopiarBase64(pagina);
    w << "</script>\n<script type=\"application/octet-stream\" id=\"series\">";
    series.CopiarBase64(pagina);
    // The page's script comes after the meta, tabla and series elements. An inline script at the
    // end of the body runs once those elements have been parsed.
    w << "</script>\n<script>" << kGuionPagina << "</script>\n</body></html>\n";
}

}  // namespace orbisal::tools
