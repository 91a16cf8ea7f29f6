// The one description of the data the preview's page carries. The writer (DatosPagina.cpp)
// encodes by it, and the page's script reads it from the page itself: DisenoJson() puts it in
// meta, so that the script knows no layout of its own and a change here changes both sides.
//
// The page holds three data elements:
//   <script type="application/json" id="meta">            the run's small facts and this
//                                                          description (DatosPagina.h)
//   <script type="application/octet-stream" id="tabla">   blocks of rows, one after another
//   <script type="application/octet-stream" id="series">  each calculated article's periods
// The two octet streams are zlib ("deflate" for the browser's DecompressionStream), then
// Base64. Every number in them is little-endian.
//
// A record is a list of parts; a part is a list of fields, once or as many times as an earlier
// field says, record after record or (by columns) each field's values together. A table block
// and a series are each one record; a series starts at its row's "serie" offset.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orbisal::tools::diseno {

// How a field is encoded; DisenoJson() spells each one as the script knows it.
enum class TTipo : std::uint8_t {
    U8,
    I8,
    U16,
    U32,
    I32,
    F64,
    Varint,    // unsigned LEB128
    Cantidad,  // by the scale its `Segun` field holds: a whole number of 10^-scale as a zigzag
               // LEB128, or an f64 when the scale is "binaria"
    Texto,     // UTF-8, as many bytes as its `Segun` field holds
};

struct TCampo {
    const char* Nombre;
    TTipo Tipo;
    const char* Segun = nullptr;  // the field read earlier that this one's encoding depends on
};

struct TParte {
    const char* Nombre;
    std::span<const TCampo> Campos;
    const char* Veces = nullptr;  // the earlier field with its count; none: once
    bool PorColumnas = false;     // each field's values together, not record after record
};

// A named value of the layout that is no field: a bit, a scale, a sentinel.
struct TConstante {
    const char* Nombre;
    double Valor;
};

struct TGrupo {
    const char* Nombre;
    std::span<const TConstante> Constantes;
};

// --- The table: blocks of rows ---------------------------------------------------------------
inline constexpr TCampo kCabeceraBloque[] = {{"filas", TTipo::U32}, {"nombres", TTipo::U32}};
// The name of each article the block introduces (not seen in an earlier block).
inline constexpr TCampo kNombre[] = {
    {"articulo", TTipo::I32}, {"largo", TTipo::U32}, {"nombre", TTipo::Texto, "largo"}};
// The row's columns.
inline constexpr TCampo kColumnas[] = {
    {"almacen", TTipo::U16},      // index into meta.almacenes
    {"articulo", TTipo::I32},     // the article's id
    {"estado", TTipo::U8},        // the bits of kEstado
    {"vpd", TTipo::F64},          // average daily sale
    {"diasMax", TTipo::F64},      // the profile's days: maximum inventory,
    {"diasMin", TTipo::F64},      //   minimum inventory,
    {"diasEntrega", TTipo::F64},  //   delivery
    {"antesMax", TTipo::F64},     // the levels stored before the run (NaN when none)
    {"antesMin", TTipo::F64},    {"antesReorden", TTipo::F64},
    {"maximo", TTipo::F64},  // the levels the run would store
    {"minimo", TTipo::F64},      {"reorden", TTipo::F64},
    {"dias", TTipo::F64},   // the working days the average divided by
    {"serie", TTipo::F64},  // offset of its periods in series; kSin's "serie" when none
};
inline constexpr TParte kBloque[] = {
    {"cabecera", kCabeceraBloque},
    {"articulos", kNombre, "nombres"},
    {"columnas", kColumnas, "filas", true},
};

// --- The series: one article's periods, in the order of meta.periodos -------------------------
inline constexpr TCampo kCabeceraSerie[] = {{"escala", TTipo::U8}, {"periodos", TTipo::Varint}};
inline constexpr TCampo kPeriodo[] = {{"ventas", TTipo::Cantidad, "escala"},
                                      {"juegos", TTipo::Cantidad, "escala"}};
inline constexpr TCampo kDescarte[] = {{"descarte", TTipo::I8}};  // a value of kDescartes
inline constexpr TParte kSerie[] = {
    {"cabecera", kCabeceraSerie},
    {"periodos", kPeriodo, "periodos"},
    {"descartes", kDescarte, "periodos"},
};

// --- Values with a meaning ------------------------------------------------------------------
inline constexpr TConstante kEstado[] = {
    {"calculado", 1},  // its profile applied: the levels were computed
    {"conAntes", 2},   // it had stored levels
};
// A series' scales: "maxima" is the largest power of ten; values that are no whole number of
// any 10^-scale up to it are written as f64, with the scale "binaria".
inline constexpr TConstante kEscala[] = {{"maxima", 10}, {"binaria", 255}};
inline constexpr TConstante kDescartes[] = {
    {"alto", 1},        // dropped as an outlier among the highest
    {"bajo", -1},       //   among the lowest
    {"conservado", 0},  // kept
};
// What stands for a missing value.
inline constexpr TConstante kSin[] = {
    {"serie", -1},  // the "serie" column of a row with no periods
    {"dias", -1},   // meta.periodos' working days, counted by month only
};
inline constexpr TGrupo kGrupos[] = {
    {"estado", kEstado}, {"escala", kEscala}, {"descarte", kDescartes}, {"sin", kSin}};

// --- Lookups by name, at compile time: a name the description lacks does not compile ---------
// The position of a field in its list, or of a part in its record.
template <class T, std::size_t N>
consteval std::size_t Indice(const T (&lista)[N], std::string_view nombre) {
    for (std::size_t k = 0; k < N; ++k)
        if (nombre == lista[k].Nombre) return k;
    throw "the description has no field or part of that name";
}

template <std::size_t N>
consteval double Valor(const TConstante (&constantes)[N], std::string_view nombre) {
    for (const auto& c : constantes)
        if (nombre == c.Nombre) return c.Valor;
    throw "the description has no value of that name";
}

// A name as a template argument: TValores<...>::Poner<"vpd">.
template <std::size_t N>
struct TNombre {
    char Texto[N];
    consteval TNombre(const char (&texto)[N]) {  // NOLINT: implicit, as a literal is written
        std::copy(texto, texto + N, Texto);
    }
    constexpr operator std::string_view() const { return {Texto, N - 1}; }
};

// Bytes of a fixed-size type; 0 for those whose size depends on their value.
constexpr std::size_t Ancho(TTipo t) {
    switch (t) {
        case TTipo::U8:
        case TTipo::I8:
            return 1;
        case TTipo::U16:
            return 2;
        case TTipo::U32:
        case TTipo::I32:
            return 4;
        case TTipo::F64:
            return 8;
        default:
            return 0;
    }
}

// The script reads a part by columns as typed arrays: only fixed-size fields can be columns.
consteval bool ColumnasDeAnchoFijo(std::span<const TParte> partes) {
    for (const auto& p : partes)
        for (const auto& c : p.Campos)
            if (p.PorColumnas && Ancho(c.Tipo) == 0) return false;
    return true;
}

// Every count, and every field another depends on, is read before what needs it: a reader goes
// through a record once, in order. A count is a field of a part that comes once.
consteval bool LeidoAntes(std::span<const TParte> partes) {
    const auto antes = [&](std::size_t parte, std::size_t campo, std::string_view nombre) {
        for (std::size_t p = 0; p < parte; ++p)
            for (const auto& c : partes[p].Campos)
                if (partes[p].Veces == nullptr && nombre == c.Nombre) return true;
        for (std::size_t c = 0; c < campo; ++c)
            if (nombre == partes[parte].Campos[c].Nombre) return true;
        return false;
    };
    for (std::size_t p = 0; p < partes.size(); ++p) {
        if (partes[p].Veces != nullptr && !antes(p, 0, partes[p].Veces)) return false;
        for (std::size_t c = 0; c < partes[p].Campos.size(); ++c)
            if (partes[p].Campos[c].Segun != nullptr && !antes(p, c, partes[p].Campos[c].Segun))
                return false;
    }
    return true;
}

static_assert(ColumnasDeAnchoFijo(kBloque) && ColumnasDeAnchoFijo(kSerie));
static_assert(LeidoAntes(kBloque) && LeidoAntes(kSerie));

// The description as JSON, for the page's meta:
//   {"bloque": [part...], "serie": [part...], group name: {constant name: value, ...}, ...}
//   part: {"nombre", "campos": [{"nombre", "tipo", "segun"?}...], "veces"?, "porColumnas"?}
//   tipo: "u8", "i8", "u16", "u32", "i32", "f64", "varint", "cantidad" or "texto"
std::string DisenoJson();

}  // namespace orbisal::tools::diseno
