// The embedded engine's user.
#include "app/MotorEmbebido.h"

#include <unistd.h>

#include <string_view>

#include "db/firebird/LockFolder.h"
#include "platform/EngineIdentity.h"
#include "platform/Text1252.h"

namespace orbisal::app {

std::optional<platform::Identity> IdentidadDelMotor(const std::string& baseDeDatos) {
    static constexpr std::string_view kEmbebido = "xnet://";
    // substr clamps to the string's length, so a name shorter than the prefix gives a shorter view
    // instead of throwing; the size check then rejects it.
    const std::string_view inicio = std::string_view(baseDeDatos).substr(0, kEmbebido.size());
    if (geteuid() != 0 || baseDeDatos.size() <= kEmbebido.size() ||
        !platform::AnsiSameText(inicio, kEmbebido))
        return std::nullopt;
    const platform::Identity quien = platform::EngineIdentity(baseDeDatos.substr(kEmbebido.size()));
    // Reached only once the identity is known, so when EngineIdentity raises, the folder is left
    // untouched.
    db::firebird::CreateSharedLockFolder();
    return quien;
}

}  // namespace orbisal::app
