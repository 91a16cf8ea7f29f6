// Reads a preview page's data back by the description its meta carries, the way the page's
// script does (numbers as doubles, varints included) but written apart from the writer: a
// test's proof that what the writer wrote is what the description says.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orbisal::test {

using TValorLeido = std::variant<double, std::string>;
using TRegistroLeido = std::map<std::string, TValorLeido>;
// A record's parts by name: one record for a part that comes once; one per row otherwise, also
// when the part is by columns.
using TLeido = std::map<std::string, std::vector<TRegistroLeido>>;

struct TPaginaLeida {
    nlohmann::json Meta;
    std::string Tabla, Series;  // inflated
};

// The data elements of a page: meta parsed, each stream Base64-decoded and inflated to the size
// meta gives. Throws std::runtime_error when any of it is missing or malformed.
TPaginaLeida LeerPagina(const std::string& html);

// One record of the description's `registro` ("bloque" or "serie") from `p`, which moves past
// it. Throws std::runtime_error when the bytes end inside it or a type is unknown.
TLeido LeerRegistro(const nlohmann::json& diseno, const std::string& registro,
                    std::string_view bytes, std::size_t& p);

double Numero(const TValorLeido& v);

}  // namespace orbisal::test
