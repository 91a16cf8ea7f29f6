// The report's collector and writers.
#include "tools/informe/Informe.h"

#include <algorithm>
#include <cstdio>

#include "platform/Convert.h"
#include "platform/Text1252.h"

namespace orbisal::tools {
namespace {

// Numbers as a program reads them: a decimal point, whatever the regional settings.
std::string Numero(double x) {
    static const platform::TFormatSettings punto;
    return platform::FloatToStr(x, punto);
}

std::string Utf8(const std::string& cp1252) {
    return platform::Cp1252ToUtf8(cp1252);
}

// A name as the page shows it: a control character in it becomes visible, not a line break.
std::string Nombre(const std::string& cp1252) {
    return Utf8(platform::VisibleText(cp1252));
}

// A text cell. A spreadsheet reads a cell that begins with one of these as a formula (which
// may fetch a URL or run a command); a leading "'" makes it text again. Numbers never come here.
std::string CampoCsv(const std::string& utf8) {
    const bool formula =
        !utf8.empty() && std::string_view("=+-@\t\r").find(utf8[0]) != std::string_view::npos;
    const std::string texto = formula ? "'" + utf8 : utf8;
    if (texto.find_first_of(",\"\r\n") == std::string::npos) return texto;
    return "\"" + platform::ReplaceAll(texto, "\"", "\"\"") + "\"";
}

// A JSON string; "<" escaped so that no text can close the script element it sits in.
std::string Json(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '<':
                out += "\\u003c";
                break;
            default:
                if (c < 0x20) {
                    char e[8];
                    std::snprintf(e, sizeof e, "\\u%04x", c);
                    out += e;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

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

std::string JsonFila(const TFilaInforme& f) {
    const auto& d = f.Detalle;
    std::string s = "{\"a\":" + Json(Nombre(f.Almacen)) + ",\"i\":" + std::to_string(d.ArticuloId) +
                    ",\"n\":" + Json(Nombre(d.Nombre)) + ",\"c\":" + (d.Calculado ? "1" : "0");
    if (d.Calculado) {
        s += ",\"v\":" + Numero(d.VPD) + ",\"p\":[" + Numero(d.DiasInvMax) + "," +
             Numero(d.DiasInvMin) + "," + Numero(d.DiasEntregaProm) + "],\"x\":[" +
             Numero(d.InvMaximo) + "," + Numero(d.InvMinimo) + "," + Numero(d.PuntoReorden) +
             "],\"t\":" + Numero(f.TotalDias);
        if (f.Antes)
            s += ",\"b\":[" + Numero(f.Antes->Maximo) + "," + Numero(f.Antes->Minimo) + "," +
                 Numero(f.Antes->Reorden) + "]";
        s += ",\"g\":[";
        for (std::size_t k = 0; k < f.Periodos.size(); ++k) {
            const TPeriodo& p = f.Periodos[k];
            s += std::string(k ? "," : "") + "[" + Numero(p.Clave) + "," + Numero(p.Ventas) + "," +
                 Numero(p.Juegos) + "," + Numero(p.Dias) + "," + std::to_string(p.Descarte) + "]";
        }
        s += "]";
    }
    return s + "}";
}

const char* const kEstilo = R"(
body{font-family:sans-serif;margin:1.5em;color:#222}
h1{font-size:1.4em}h2{font-size:1.1em;margin-top:1.5em}
table{border-collapse:collapse;font-size:.9em}
th,td{border:1px solid #ccc;padding:.2em .5em;text-align:right}
th{background:#eee;cursor:pointer;user-select:none}
td.t,th.t{text-align:left}
tr.sube td.d{color:#060}tr.baja td.d{color:#a00}
tr.fila{cursor:pointer}tr.fila:hover{background:#f4f8ff}
#filtro{padding:.3em;width:20em;margin:.5em 0}
.ventas{fill:#4a7bd0}.juegos{fill:#e3a33b}.alto,.bajo{opacity:.35}
.promedio{stroke:#c00;stroke-width:1.5;stroke-dasharray:4 3}
svg text{font-size:10px;fill:#444}
)";

const char* const kGuion = R"(
'use strict';
const datos = JSON.parse(document.getElementById('datos').textContent);
const filas = datos.filter(d => d.c);
const LIMITE = 500;
let orden = {col: 'cambio', dir: -1}, filtro = '';
const num = x => x === undefined ? '' : (Math.round(x * 100000) / 100000).toString();
const cambio = d => d.x[0] - (d.b ? d.b[0] : 0);
const valor = {
  almacen: d => d.a, id: d => d.i, nombre: d => d.n, vpd: d => d.v,
  maximo: d => d.x[0], minimo: d => d.x[1], reorden: d => d.x[2], cambio: d => Math.abs(cambio(d))
};
const cuerpo = document.querySelector('#articulos tbody');
function celda(fila, texto, clase) {
  const td = document.createElement('td');
  td.textContent = texto;
  if (clase) td.className = clase;
  fila.appendChild(td);
}
function dibujar() {
  const f = filtro.toLowerCase();
  const vistas = filas.filter(d => !f || d.n.toLowerCase().includes(f));
  const v = valor[orden.col];
  vistas.sort((a, b) => (v(a) < v(b) ? -1 : v(a) > v(b) ? 1 : 0) * orden.dir);
  cuerpo.replaceChildren();
  for (const d of vistas.slice(0, LIMITE)) {
    const tr = document.createElement('tr');
    tr.className = 'fila ' + (cambio(d) > 0 ? 'sube' : cambio(d) < 0 ? 'baja' : '');
    tr.dataset.clave = d.a + '/' + d.i;
    celda(tr, d.a, 't'); celda(tr, d.i); celda(tr, d.n, 't'); celda(tr, num(d.v));
    celda(tr, d.p.join(','));
    for (let k = 0; k < 3; ++k) celda(tr, d.b ? num(d.b[k]) : '');
    for (let k = 0; k < 3; ++k) celda(tr, num(d.x[k]));
    celda(tr, (cambio(d) > 0 ? '+' : '') + num(cambio(d)), 'd');
    tr.addEventListener('click', () => abrir(tr, d));
    cuerpo.appendChild(tr);
  }
  document.getElementById('cuenta').textContent = vistas.length > LIMITE
      ? `Mostrando ${LIMITE} de ${vistas.length} artículos` : `${vistas.length} artículos`;
}
function grafica(d) {
  const NS = 'http://www.w3.org/2000/svg';
  const w = Math.max(240, d.g.length * 26 + 60), h = 180, base = 140, izq = 40;
  const svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('width', w); svg.setAttribute('height', h);
  svg.setAttribute('role', 'img');
  const tope = Math.max(1e-9, ...d.g.map(p => Math.max(0, p[1]) + Math.max(0, p[2])));
  const y = q => base - q / tope * 120;
  const el = (tag, at, texto) => {
    const e = document.createElementNS(NS, tag);
    for (const k in at) e.setAttribute(k, at[k]);
    if (texto !== undefined) e.textContent = texto;
    svg.appendChild(e); return e;
  };
  d.g.forEach((p, k) => {
    const x = izq + k * 26, descarte = p[4] > 0 ? ' alto' : p[4] < 0 ? ' bajo' : '';
    const ventas = Math.max(0, p[1]), juegos = Math.max(0, p[2]);
    el('rect', {x, y: y(ventas), width: 20, height: base - y(ventas), class: 'ventas' + descarte});
    el('rect', {x, y: y(ventas + juegos), width: 20, height: y(ventas) - y(ventas + juegos),
                class: 'juegos' + descarte});
    const etiqueta = p[0] ? String(p[0] % 100) : 'P';
    el('text', {x: x + 2, y: base + 12}, etiqueta);
    if (p[3] >= 0) el('text', {x: x + 2, y: base + 24}, p[3] + 'd');
  });
  const guardados = d.g.filter(p => !p[4]);
  if (guardados.length) {
    const prom = guardados.reduce((s, p) => s + p[1] + p[2], 0) / guardados.length;
    el('line', {x1: izq - 4, x2: w - 4, y1: y(prom), y2: y(prom), class: 'promedio'});
  }
  el('text', {x: 2, y: 12}, `VPD ${num(d.v)} · días ${num(d.t)}`);
  return svg;
}
function abrir(tr, d) {
  const siguiente = tr.nextElementSibling;
  if (siguiente && siguiente.classList.contains('detalle')) { siguiente.remove(); return; }
  const fila = document.createElement('tr');
  fila.className = 'detalle';
  const td = document.createElement('td');
  td.colSpan = 12; td.className = 't';
  td.appendChild(grafica(d));
  fila.appendChild(td);
  tr.after(fila);
}
document.querySelectorAll('#articulos th').forEach(th => th.addEventListener('click', () => {
  orden = {col: th.dataset.col, dir: orden.col === th.dataset.col ? -orden.dir : 1};
  dibujar();
}));
document.getElementById('filtro').addEventListener('input', e => { filtro = e.target.value; dibujar(); });
// A link may carry a filter and an article to open: #filtro=texto&abrir=Almacen/id
const pedido = new URLSearchParams(location.hash.slice(1));
if (pedido.get('filtro')) { filtro = pedido.get('filtro'); document.getElementById('filtro').value = filtro; }
dibujar();
if (pedido.get('abrir')) {
  const tr = cuerpo.querySelector(`tr[data-clave="${CSS.escape(pedido.get('abrir'))}"]`);
  if (tr) tr.click();
}
)";

}  // namespace

void TRecolector::Venta(double clave, double cantidad, bool juego) {
    TPeriodo& p = periodos_[clave];
    p.Clave = clave;
    (juego ? p.Juegos : p.Ventas) += cantidad;
}

void TRecolector::Promedio(const std::vector<calc::TDoubleArray>& ordenadas, std::int64_t desde,
                           std::int64_t hasta, const std::vector<calc::TDoubleArray>& diasPeriodos,
                           double totalDias, double) {
    ultimo_.clear();
    for (std::size_t k = 0; k < ordenadas.size(); ++k) {
        TPeriodo p = periodos_[ordenadas[k][0]];
        p.Clave = ordenadas[k][0];
        const auto i = static_cast<std::int64_t>(k);
        p.Descarte = i < desde ? 1 : i > hasta ? -1 : 0;
        for (const auto& dia : diasPeriodos)
            if (dia[0] == p.Clave && p.Clave != 0) p.Dias = dia[1];
        ultimo_.push_back(p);
    }
    // Calendar order for the chart.
    std::sort(ultimo_.begin(), ultimo_.end(),
              [](const TPeriodo& a, const TPeriodo& b) { return a.Clave < b.Clave; });
    totalDias_ = totalDias;
    evaluado_ = true;
    periodos_.clear();
}

void TRecolector::Articulo(const calc::TDetalleArticulo& detalle) {
    TFilaInforme fila;
    fila.Almacen = Almacenes.count(detalle.AlmacenId) ? Almacenes[detalle.AlmacenId] : "";
    fila.Detalle = detalle;
    if (auto it = Antes.find({detalle.AlmacenId, detalle.ArticuloId}); it != Antes.end())
        fila.Antes = it->second;
    // An article without movements is never evaluated: no periods, average 0.
    if (detalle.Calculado && evaluado_)
        fila.Periodos = std::move(ultimo_), fila.TotalDias = totalDias_;
    evaluado_ = false;
    ultimo_.clear();
    periodos_.clear();
    Filas.push_back(std::move(fila));
}

std::string EscribirCsv(const std::vector<TFilaInforme>& filas) {
    std::string out =
        "ALMACEN,ARTICULO_ID,ARTICULO,VPD,MAXIMO_ANTES,MINIMO_ANTES,REORDEN_ANTES,MAXIMO,MINIMO,"
        "REORDEN\r\n";
    for (const auto& f : filas) {
        const auto& d = f.Detalle;
        if (!d.Calculado) continue;
        out += CampoCsv(Utf8(f.Almacen)) + "," + std::to_string(d.ArticuloId) + "," +
               CampoCsv(Utf8(d.Nombre)) + "," + Numero(d.VPD) + "," +
               (f.Antes ? Numero(f.Antes->Maximo) + "," + Numero(f.Antes->Minimo) + "," +
                              Numero(f.Antes->Reorden)
                        : std::string(",,")) +
               "," + Numero(d.InvMaximo) + "," + Numero(d.InvMinimo) + "," +
               Numero(d.PuntoReorden) + "\r\n";
    }
    return out;
}

std::string EscribirHtml(const std::vector<TFilaInforme>& filas, const TResumenConfiguracion& c) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"
        "<title>Vista previa de niveles de inventario</title><style>";
    html += kEstilo;
    html += "</style></head><body>\n<h1>Vista previa de niveles de inventario</h1>\n";
    html += "<p id=\"configuracion\">Empresa " + Html(Utf8(c.Empresa)) + ". Ventana de ventas " +
            Html(Utf8(c.Ventana)) + ", " + Html(Utf8(c.Periodos)) +
            ". Días laborales: " + Html(Utf8(c.Dias)) + ". " + Html(Utf8(c.Atipicos)) +
            ". Nada de esto se guardó en la base de datos.</p>\n";
    // The summary per warehouse, in the order the run processed them.
    struct Resumen {
        int calculados = 0, omitidos = 0, suben = 0, bajan = 0, iguales = 0;
        double cambioMax = 0, cambioMin = 0;
    };
    std::vector<std::string> orden;
    std::map<std::string, Resumen> resumen;
    for (const auto& f : filas) {
        if (!resumen.count(f.Almacen)) orden.push_back(f.Almacen);
        Resumen& r = resumen[f.Almacen];
        if (!f.Detalle.Calculado) {
            ++r.omitidos;
            continue;
        }
        ++r.calculados;
        const double antes = f.Antes ? f.Antes->Maximo : 0;
        (f.Detalle.InvMaximo > antes   ? r.suben
         : f.Detalle.InvMaximo < antes ? r.bajan
                                       : r.iguales)++;
        r.cambioMax += f.Detalle.InvMaximo - antes;
        r.cambioMin += f.Detalle.InvMinimo - (f.Antes ? f.Antes->Minimo : 0);
    }
    html +=
        "<h2>Resumen por almacén</h2>\n<table id=\"resumen\"><thead><tr><th class=\"t\">"
        "Almacén</th><th>Calculados</th><th>Omitidos por su perfil</th><th>Máximo sube</th>"
        "<th>Máximo baja</th><th>Sin cambio</th><th>Cambio del mínimo</th><th>Cambio del "
        "máximo</th></tr></thead><tbody>\n";
    for (const auto& nombre : orden) {
        const Resumen& r = resumen[nombre];
        html += "<tr><td class=\"t\">" + Html(Nombre(nombre)) + "</td><td>" +
                std::to_string(r.calculados) + "</td><td>" + std::to_string(r.omitidos) +
                "</td><td>" + std::to_string(r.suben) + "</td><td>" + std::to_string(r.bajan) +
                "</td><td>" + std::to_string(r.iguales) + "</td><td>" + Numero(r.cambioMin) +
                "</td><td>" + Numero(r.cambioMax) + "</td></tr>\n";
    }
    html +=
        "</tbody></table>\n<h2>Artículos</h2>\n<input id=\"filtro\" type=\"search\" "
        "placeholder=\"Filtrar por nombre\" aria-label=\"Filtrar por nombre\"> <span "
        "id=\"cuenta\"></span>\n<table id=\"articulos\"><thead><tr>"
        "<th class=\"t\" data-col=\"almacen\">Almacén</th><th data-col=\"id\">Id</th>"
        "<th class=\"t\" data-col=\"nombre\">Artículo</th><th data-col=\"vpd\">VPD</th>"
        "<th>Perfil de días</th><th>Máximo antes</th><th>Mínimo antes</th><th>Reorden antes</th>"
        "<th data-col=\"maximo\">Máximo</th><th data-col=\"minimo\">Mínimo</th>"
        "<th data-col=\"reorden\">Reorden</th><th data-col=\"cambio\">Cambio del máximo</th>"
        "</tr></thead><tbody></tbody></table>\n<p>Las barras son la venta de cada periodo "
        "(azul) y la venta de juegos (naranja); los periodos descartados como atípicos se ven "
        "tenues; la línea es la venta promedio de los periodos guardados.</p>\n"
        "<script type=\"application/json\" id=\"datos\">[";
    for (std::size_t k = 0; k < filas.size(); ++k) html += (k ? ",\n" : "\n") + JsonFila(filas[k]);
    html += "]</script>\n<script>";
    html += kGuion;
    html += "</script>\n</body></html>\n";
    return html;
}

}  // namespace orbisal::tools
