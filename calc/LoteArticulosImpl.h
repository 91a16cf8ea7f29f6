// What the files of TLoteArticulos share and nobody else sees: the reasons a preparation stops
// with, the statements as the engine describes them, the limits of both blocks and the state
// behind the class's interface.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/DisenoBloque.h"
#include "calc/FlujoLectura.h"
#include "calc/LoteArticulos.h"
#include "calc/TextoExacto.h"

namespace orbisal::calc {
namespace detail {

// Raised inside the preparation with the reason it stops; Preparar returns it as a value.
struct SinLotes {
    TMotivoSinLotes motivo;
};

[[noreturn]] void NoSePuede(const std::string& sentencia, const std::string& razon);

// A name from the database as the log may show it: no control characters.
std::string Mostrable(std::string nombre);

inline constexpr const char* kVentas = "la consulta de ventas";
inline constexpr const char* kJuegos = "la consulta de ventas de juegos";
inline constexpr const char* kReorden = "la consulta del punto de reorden";
inline constexpr const char* kArticulos = "la consulta de artículos";
inline constexpr const char* kNumArticulos = "la consulta del número de artículos";
inline constexpr const char* kLectura = "el bloque de lectura";
inline constexpr const char* kEscritura = "el bloque de escritura";

// A statement of the article-by-article path as the engine describes it.
struct Descrito {
    std::string sentencia;  // its name in the reasons
    std::string texto;
    std::vector<std::string> entradas, tiposEntrada;  // marker names and types, in order
    std::vector<std::string> salidas, tiposSalida;    // column names and types
};

// Prepares the text in the transaction. A block's text has no named placeholders to turn into
// markers (`marcadores` false): its ":NAME"s are its own variables.
void PrepararTexto(db::TkavDASQL& sql, db::TkavDATransaction& t, const std::string& texto,
                   const std::string& sentencia, bool marcadores = false);

// A procedure's call as its component prepared it: through a server every statement prepared
// again is one more request.
Descrito DescribirLlamada(db::TkavDAStoredProc& procedimiento);

inline constexpr const char* kColumnasVentas[] = {"NATURALEZA_CONCEPTO", "ANIO", "MES", "SEMANA",
                                                  "UNIDADES"};
// The name the read block gives a sales query's rows, whose columns its records are written from.
inline constexpr const char* kFila = "F_";

// The most warehouses one count pass may count (ParametroCuenta(1) to this one).
inline constexpr std::size_t kAlmacenesPorCuenta = 64;

// What a read binds its inputs from.
struct Argumentos {
    std::int32_t almacenId, perfilAlmacenId;
    const TVentaPromedioDiaria& venta;
    const std::vector<std::int32_t>& contar;  // the warehouses this read counts; none: no count
};
using Asignador = std::function<void(const Argumentos&, db::firebird::Value&)>;

// Every input a read block may have, by name, with how a read sets it: the parameters of the
// queries it carries and the warehouse's profile. A block input without an entry here cannot be
// set, and the block is not used.
const std::map<std::string, Asignador>& Asignadores();

}  // namespace detail

// A write request's records, all of one width, so that the block takes each field at its place
// instead of looking for where it ends: an article's id and its three levels whose text is
// exact, each right-aligned in the request's field width with blanks; or the place of an
// article whose levels travel in a typed slot, "#<slot>" left-aligned in a record of blanks.
struct TFlujoEscritura {
    static constexpr std::size_t kCampos = 4;
    using Campos = std::array<std::string, kCampos>;
    // The widest field: a level is a whole number below 2^53, signed.
    static constexpr std::size_t kAnchoMaximo = 17;
    static constexpr char kMarca = '#';
    // The variables the block reads the fields into: the procedure's inputs' names.
    std::array<std::string, kCampos> variables;
    std::string slot = "S_";  // a typed slot's number

    TFlujoEscritura();
    // The fields of an article's record, or of a typed slot's place.
    static Campos Tipado(std::size_t slot);
    // The width the fields need.
    static std::size_t Ancho(const Campos& campos);
    // Appends the record to `texto`, its fields in `ancho` characters each.
    static void Escribir(std::string& texto, const Campos& campos, std::size_t ancho);
    // PSQL: the test that the record in `texto` is a typed slot's place, and the statements
    // that read its slot or its fields, each field `ancho` characters from `posiciones`'s
    // place (the first field's at 1).
    static std::string EsTipado(const std::string& texto);
    std::string LecturaSlot(const std::string& texto, const std::string& ancho) const;
    std::string Lectura(const std::string& texto, const std::string& ancho,
                        const std::array<std::string, kCampos>& posiciones,
                        const std::string& sangria) const;
};

struct TLoteArticulos::Impl {
    explicit Impl(const TLimitesLote& l) : limites(l) {}

    const TLimitesLote limites;
    const TFlujoEscritura flujoEscritura;
    // The per-article statements a read block carries, and the parameters they share.
    struct Sentencias {
        detail::Descrito llamada, ventas, juegos, reorden, articulos, numArticulos;
        std::map<std::string, std::string> parametros;  // name, type
        std::string TipoEntrada(const char* nombre) const {
            const auto it = std::find(llamada.entradas.begin(), llamada.entradas.end(), nombre);
            return llamada.tiposEntrada[static_cast<std::size_t>(it - llamada.entradas.begin())];
        }
    };
    db::TkavDASQL lectura, escritura;
    std::vector<const detail::Asignador*> asignadores;  // one per input of the read block, in order
    std::size_t columnaK = 0, columnaTexto = 0;
    std::vector<std::size_t> columnasNumArticulos;  // NUM_ARTS_1, NUM_ARTS_2...
    // The article counts the run's reads have taken, by warehouse.
    std::map<std::int32_t, std::int64_t> cuentas;
    // Characters of a row of the stream, and of the records gathered before they join the row
    // (each record added costs the engine the declared length of what it is added to).
    std::size_t limite = 0, porArticulo = 0;
    // The read's stream: its layout, the types of its values and where it is.
    TLectorFlujo lector;
    // The write block's markers: the warehouse's, the field width's, the records', then four
    // per typed slot.
    std::size_t almacenEscritura = 0, anchoEscritura = 0;
    std::vector<std::size_t> registrosEscritura;
    std::vector<std::array<std::size_t, 4>> slotsEscritura;
    // The pending write: its records' fields, the width they need, the levels of its typed
    // slots.
    std::vector<TFlujoEscritura::Campos> registros;
    std::size_t ancho = 1;
    std::vector<TNivelArticulo> tipados;
    void PrepararLectura(db::TkavDATransaction& t, const db::TkavDAQuery& articulos,
                         const db::TkavDAQuery& numArticulos, db::TkavDAStoredProc& perfil,
                         const TVentaPromedioDiaria& venta, const db::TkavDAQuery& puntoReorden);
    static Sentencias Describirlas(db::TkavDATransaction& t, const db::TkavDAQuery& articulos,
                                   const db::TkavDAQuery& numArticulos,
                                   db::TkavDAStoredProc& perfil, const TVentaPromedioDiaria& venta,
                                   const db::TkavDAQuery& puntoReorden,
                                   std::size_t almacenesPorCuenta);
    void Entradas(TDisenoBloque& bloque, const Sentencias& s);
    void Salidas(TDisenoBloque& bloque, const Sentencias& s);
    static TExpresionesLectura Expresiones(const Sentencias& s, const std::string& aplica,
                                           const std::string& periodo);
    std::string Cuerpo(TDisenoBloque& bloque, const Sentencias& s) const;
    void PrepararEscritura(db::TkavDATransaction& t, db::TkavDAStoredProc& niveles);
    std::string TextoEscritura(const detail::Descrito& llamada,
                               std::map<std::string, std::string>& tipo);
    void Tipos(const Sentencias& s);
    // The records a part of a write request holds when its fields are `campo` wide.
    std::size_t PorParte(std::size_t campo) const {
        return limites.Registros / (TFlujoEscritura::kCampos * campo);
    }
    std::int64_t Entero(std::size_t columna) const;
    // The read's next row into `fila`; false after the last.
    bool Fila(std::string& fila);
};

}  // namespace orbisal::calc
