// The contract between the preview's writer and its page's script: how the data the page
// carries is laid out. The script (pagina.js) reads exactly this; change both together.
//
// The page holds three data elements:
//   <script type="application/json" id="meta">      the run's small facts (below)
//   <script type="application/octet-stream" id="tabla">   one row per article and warehouse
//   <script type="application/octet-stream" id="series">  each calculated article's periods
// The two octet streams are zlib ("deflate" for the browser's DecompressionStream), then
// Base64. Every number in them is little-endian.
//
// meta: {"columnas": [[name, type], ...] of kColumnas in order, the type one of "u8", "u16",
//        "i32", "f64" (the script sizes its arrays and reads each block by them),
//        "almacenes": [names in the run's order], "periodos": [[key, working days], ...],
//        "filas": rows, "tabla": bytes of the table once inflated, "series": same for series}
//   key: year × 100 + period (0 for a single period); working days: -1 unless counted by month.
//
// tabla: blocks of rows, one after another, each:
//   u32 rows, u32 names
//   names × { i32 article id, u32 length, UTF-8 bytes }   names of articles not seen before
//   then the columns of kColumnas, in order, each `rows` values of its type, packed
// series: at a row's offset (its "serie" column), one article:
//   u8 scale: values are whole numbers of 10^-scale, as zigzag LEB128 varints; 255: f64 each
//   varint n (the count of periods, the same as meta's)
//   n × { sales, kit sales }
//   n × i8 dropped as an outlier: 1 among the highest, -1 among the lowest, 0 kept
#pragma once

#include <cstdint>

namespace orbisal::tools::diseno {

enum class TTipo : std::uint8_t { U8, U16, I32, F64 };

struct TColumna {
    const char* Nombre;  // the script's name for it
    TTipo Tipo;
};

// The row's columns, in the order they follow each block's names.
inline constexpr TColumna kColumnas[] = {
    {"almacen", TTipo::U16},      // index into meta.almacenes
    {"articulo", TTipo::I32},     // the article's id
    {"estado", TTipo::U8},        // kCalculado | kConAntes
    {"vpd", TTipo::F64},          // average daily sale
    {"diasMax", TTipo::F64},      // the profile's days: maximum inventory,
    {"diasMin", TTipo::F64},      //   minimum inventory,
    {"diasEntrega", TTipo::F64},  //   delivery
    {"antesMax", TTipo::F64},     // the levels stored before the run (NaN when none)
    {"antesMin", TTipo::F64},    {"antesReorden", TTipo::F64},
    {"maximo", TTipo::F64},  // the levels the run would store
    {"minimo", TTipo::F64},      {"reorden", TTipo::F64},
    {"dias", TTipo::F64},   // the working days the average divided by
    {"serie", TTipo::F64},  // offset of its periods in series; -1 when it has none
};
inline constexpr int kNumColumnas = sizeof kColumnas / sizeof kColumnas[0];

// estado's bits.
inline constexpr std::uint8_t kCalculado = 1;  // its profile applied: the levels were computed
inline constexpr std::uint8_t kConAntes = 2;   // it had stored levels

// series' scale for values that are no whole number of any 10^-scale up to kEscalaMaxima.
inline constexpr std::uint8_t kEscalaMaxima = 10;
inline constexpr std::uint8_t kEscalaBinaria = 255;

}  // namespace orbisal::tools::diseno
