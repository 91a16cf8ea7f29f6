// The parameter-list text: any bytes load, and the text written back loads to the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/ParametrosCapturaKav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbisal::config;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TkavParametrosCaptura p;
    p.SetTexto(text);
    for (std::int32_t i = 0; i < p.GetNumParams(); ++i) {
        const std::string name = p.GetParamNombre(i);
        p.GetParamValor(i);
        p.SetParam(name, "x\r\ny", "");
    }
    TkavParametrosCaptura again;
    again.SetTexto(p.GetTexto());
    if (again.GetTexto() != p.GetTexto()) std::abort();
    orbisal::platform::TStringList pieces;
    SplitTexto(text, ",", pieces);
    SplitTexto(text, text.substr(0, 3), pieces);
    return 0;
}
