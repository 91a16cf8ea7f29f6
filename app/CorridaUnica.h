// One run per company database at a time. A second run beside a running one would wait on its
// rows or fail on them half-way, and two runs of one minute would share a log: it ends at once
// instead, before it connects, with its own log saying why.
//
// The lock is an flock on a file named after the database's connection string, in the embedded
// engine's lock folder: the one folder every process that opens the machine's databases shares
// (the service user, root's cron, an administrator's run; a server). Anyone who may write there
// can already stall the engine, so holding our lock gives them nothing more. The file is opened
// read-only, never followed through a link, never written or emptied, and stays after the run
// (removing it would let a third run lock a new file while a second holds the old one).
#pragma once

#include <memory>
#include <string>

namespace orbisal::app {

class TCorridaUnica {
public:
    // Takes the lock of the database `baseDeDatos` (its connection string, cp1252) in the
    // folder `carpeta`. Raises platform::Exception with the message that ends the run when
    // another process holds it, or when the lock file cannot be opened.
    TCorridaUnica(const std::string& carpeta, const std::string& baseDeDatos);
    ~TCorridaUnica();  // releases it
    TCorridaUnica(const TCorridaUnica&) = delete;
    TCorridaUnica& operator=(const TCorridaUnica&) = delete;

    // The lock file's name for a connection string: the same string, the same name.
    static std::string Nombre(const std::string& baseDeDatos);

private:
    int fd_ = -1;
};

}  // namespace orbisal::app
