// The page's CSS and script, built into the program from pagina.css and pagina.js.
#pragma once

namespace orbisal::tools {

extern const char* const kEstiloPagina;
extern const char* const kGuionPagina;

}  // namespace orbisal::tools
