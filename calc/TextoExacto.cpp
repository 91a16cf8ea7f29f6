// Exact values through text.
#include "calc/TextoExacto.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "db/DAErrors.h"

namespace orbisal::calc {
namespace {

// Throws EDatabaseError with the offending text appended. Being noreturn lets DeTexto end after
// its switch without returning a value.
[[noreturn]] void NoEs(std::string_view texto) {
    throw db::EDatabaseError("The batch read gave a field that is not its type's: " +
                             std::string(texto));
}

// The digits of `texto` as an integer, a sign allowed first.
std::int64_t Digitos(std::string_view texto) {
    std::int64_t v = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    // The parse must use up the whole text, so "12a" fails, and so do empty text, a leading '+'
    // and a value too large for 64 bits.
    if (error != std::errc() || fin != texto.data() + texto.size() || texto.empty() ||
        texto.front() == '+')
        NoEs(texto);
    return v;
}

}  // namespace

std::optional<TTextoExacto> TextoExacto(const std::string& tipo) {
    using Clase = TTextoExacto::Clase;
    if (tipo == "SMALLINT" || tipo == "INTEGER" || tipo == "BIGINT") return {{Clase::Entero, 0}};
    if (tipo == "BOOLEAN") return {{Clase::Logico, 0}};
    const std::string prefijo = "NUMERIC(";
    const std::size_t coma = tipo.find(',');
    // The type needs the prefix, a comma and a closing parenthesis; an empty `tipo` fails rfind
    // before back() is reached. For "NUMERIC(18,5)", stoi reads "5)" as 5 and stops at ')', giving
    // escala -5.
    if (tipo.rfind(prefijo, 0) == 0 && coma != std::string::npos && tipo.back() == ')') {
        const int escala = std::stoi(tipo.substr(coma + 1));
        return {{Clase::Decimal, -escala}};
    }
    return std::nullopt;
}

std::string ComoTexto(const std::string& expresion) {
    // For "A.X" this gives "COALESCE(CAST(A.X AS VARCHAR(40)), '~')", so a null arrives as "~" and
    // not as an empty field.
    return "COALESCE(CAST(" + expresion + " AS VARCHAR(" + std::to_string(kAnchoTexto) + ")), '~')";
}

db::firebird::Value DeTexto(const TTextoExacto& tipo, std::string_view texto) {
    db::firebird::Value v;
    // "~" is the null mark from ComoTexto, so the value is returned as it was constructed.
    if (texto == "~") return v;
    switch (tipo.clase) {
        case TTextoExacto::Clase::Logico:
            if (texto != "TRUE" && texto != "FALSE") NoEs(texto);
            v.SetBool(texto == "TRUE");
            return v;
        case TTextoExacto::Clase::Entero:
            v.SetInt(Digitos(texto));
            return v;
        case TTextoExacto::Clase::Decimal: {
            // "-12.50000": the digits without the point are the unscaled value, the digits after
            // it the scale, which is the type's.
            const std::size_t punto = texto.find('.');
            const std::size_t decimales =
                punto == std::string_view::npos ? 0 : texto.size() - punto - 1;
            // With escala -5, "-12.50000" has 5 digits after the point and becomes -1250000 at
            // scale -5. "12.5" fails because it has 1 digit, not 5. With scale 0 and no point, the
            // whole text is the digits.
            if (static_cast<int>(decimales) != -tipo.escala) NoEs(texto);
            std::string digitos(texto.substr(0, punto));
            if (punto != std::string_view::npos) digitos += texto.substr(punto + 1);
            v.SetDecimal(Digitos(digitos), tipo.escala);
            return v;
        }
    }
    // Reached only for a clase outside the three handled.
    NoEs(texto);
}

}  // namespace orbisal::calc
