// Values carried as text in the read block's stream. The engine writes each one with CAST AS
// VARCHAR, and the client rebuilds from it the very value the column would have given it, for
// the types whose text is exact: integers, scaled decimals (their text has every digit of the
// scale) and booleans.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "db/firebird/Client.h"

namespace orbisal::calc {

struct TTextoExacto {
    enum class Clase { Entero, Decimal, Logico };
    Clase clase = Clase::Entero;
    int escala = 0;  // of a decimal: -5 for NUMERIC(18,5)
};

// How a declared type ("INTEGER", "NUMERIC(18,5)", "BOOLEAN") comes back from its text; none
// for a type whose text is not exact or not known here.
std::optional<TTextoExacto> TextoExacto(const std::string& tipo);

// The SQL expression that writes `expresion` as a field of the stream: its text, "~" for null;
// at most kAnchoTexto characters.
inline constexpr std::size_t kAnchoTexto = 40;
std::string ComoTexto(const std::string& expresion);

// The value a field stands for; EDatabaseError when the text is not one of its type.
db::firebird::Value DeTexto(const TTextoExacto& tipo, std::string_view texto);

}  // namespace orbisal::calc
