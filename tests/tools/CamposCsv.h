// The fields of one line of the preview's CSV: comma-separated, quoted when they hold a comma
// or a quote (a quote inside doubled), the line's CR dropped.
#pragma once

#include <string>
#include <vector>

namespace orbisal::test {

inline std::vector<std::string> CamposCsv(const std::string& linea) {
    std::vector<std::string> campos(1);
    bool comillas = false;
    for (std::size_t i = 0; i < linea.size(); ++i) {
        const char c = linea[i];
        if (c == '"') {
            if (comillas && i + 1 < linea.size() && linea[i + 1] == '"') {
                campos.back() += '"';
                ++i;
            } else {
                comillas = !comillas;
            }
        } else if (c == ',' && !comillas) {
            campos.emplace_back();
        } else if (c != '\r') {
            campos.back() += c;
        }
    }
    return campos;
}

}  // namespace orbisal::test
