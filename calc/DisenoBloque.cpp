// Block layout.
#include "calc/DisenoBloque.h"

#include <algorithm>

#include "db/DAErrors.h"
#include "db/firebird/ParamScanner.h"

namespace orbisal::calc {

ENombreBloque::ENombreBloque(std::string nombre, std::string origen, bool repetido)
    : platform::Exception((repetido ? "The name " : "The name cannot be written unquoted: ") +
                          nombre + (repetido ? " is declared twice" : "")),
      nombre_(std::move(nombre)),
      origen_(std::move(origen)),
      repetido_(repetido) {}

// The name is checked before it is recorded, so a name refused as unquotable never enters the map.
// On a clash the map keeps the first origin, and the exception reports the new origin unless it is
// empty (the block's own), in which case it reports the earlier one.
void TDisenoBloque::Reservar(const std::string& nombre, const std::string& origen) {
    if (!db::firebird::IsUnquotedName(nombre)) throw ENombreBloque(nombre, origen, false);
    const auto [it, nuevo] = origenes_.emplace(nombre, origen);
    if (!nuevo) throw ENombreBloque(nombre, origen.empty() ? it->second : origen, true);
}

std::size_t TDisenoBloque::Entrada(const std::string& nombre, const std::string& tipo,
                                   const std::string& origen) {
    Reservar(nombre, origen);
    entradas_.push_back(nombre);
    // The "= ?" makes each input a marker, so markers are bound in the order inputs were declared,
    // matching the returned index.
    declaracionesEntrada_.push_back(nombre + " " + tipo + " = ?");
    return entradas_.size() - 1;
}

std::size_t TDisenoBloque::Salida(const std::string& nombre, const std::string& tipo,
                                  const std::string& origen) {
    Reservar(nombre, origen);
    salidas_.push_back(nombre);
    declaracionesSalida_.push_back(nombre + " " + tipo);
    return salidas_.size() - 1;
}

void TDisenoBloque::Variable(const std::string& nombre, const std::string& tipo,
                             const std::string& inicial, const std::string& origen) {
    Reservar(nombre, origen);
    // An empty initial value writes a bare DECLARE with no "= ..." part.
    declaraciones_.push_back("DECLARE " + nombre + " " + tipo +
                             (inicial.empty() ? "" : " = " + inicial) + ";\n");
}

void TDisenoBloque::Cursor(const std::string& nombre, const std::string& select) {
    // A cursor's name is the block's own, so it is reserved with an empty origin.
    Reservar(nombre, {});
    declaraciones_.push_back("DECLARE " + nombre + " CURSOR FOR (" + select + ");\n");
}

std::size_t TDisenoBloque::Columna(const std::string& nombre) const {
    const auto it = std::find(salidas_.begin(), salidas_.end(), nombre);
    // The lookup is linear in the number of outputs.
    if (it == salidas_.end()) throw db::EDatabaseError("The block has no column " + nombre);
    return static_cast<std::size_t>(it - salidas_.begin());
}

std::string TDisenoBloque::Texto(const std::string& cuerpo) const {
    const auto lista = [](const std::vector<std::string>& partes, const char* separador) {
        std::string texto;
        // The separator goes before every part but the first, so {"A","B"} with ", " gives "A, B".
        for (std::size_t i = 0; i < partes.size(); ++i) texto += (i ? separador : "") + partes[i];
        return texto;
    };
    // With input "X INTEGER = ?" and output "Y INTEGER", the text starts "EXECUTE BLOCK (\n  X
    // INTEGER = ?)\nRETURNS (Y INTEGER)\nAS\n", then the declarations and the body.
    std::string sql = "EXECUTE BLOCK";
    if (!declaracionesEntrada_.empty())
        sql += " (\n  " + lista(declaracionesEntrada_, ",\n  ") + ")";
    if (!declaracionesSalida_.empty())
        sql += "\nRETURNS (" + lista(declaracionesSalida_, ", ") + ")";
    sql += "\nAS\n";
    for (const std::string& d : declaraciones_) sql += d;
    return sql + cuerpo;
}

}  // namespace orbisal::calc
