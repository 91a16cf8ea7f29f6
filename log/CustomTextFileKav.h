// A text file open for writing, open for reading, or closed. Writes are buffered to a disk
// file and flushed line by line to the console (an empty path means standard output).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace orbisal::log {

class TkavCustomTextFile {
public:
    TkavCustomTextFile() = default;
    virtual ~TkavCustomTextFile();
    TkavCustomTextFile(const TkavCustomTextFile&) = delete;
    TkavCustomTextFile& operator=(const TkavCustomTextFile&) = delete;

    // Creates (or empties) the file; "Error al tratar de crear: " + path when it cannot.
    void OpenForWrite(const std::string& path);
    // Opens an existing file; "No es posible encontrar el archivo." when it cannot.
    virtual void OpenForRead(const std::string& path, bool opcion);
    // The text and CR LF. A failed write is raised.
    void WriteLine(std::string_view text);
    // Writes what the buffer holds; raises when it cannot, or when the file is gone (its folder
    // was removed while it was open).
    void Flush();
    // Reads the next line without its line end; false at the end of the file.
    bool ReadLine(std::string& line);
    void CheckOpen() const;
    // Closes the file (a failed close is raised) and, when asked, deletes it.
    void Close(bool borrar = false);

    bool Abierto() const noexcept { return abierto_; }
    bool Escritura() const noexcept { return escritura_; }
    const std::string& FileName() const noexcept { return fileName_; }

    char Separador = ',';
    char Comillas = '"';

private:
    std::string fileName_;
    bool abierto_ = false;
    bool escritura_ = true;
    bool consola_ = false;  // standard output: not closed, flushed per line
    std::FILE* stream_ = nullptr;
    bool opcion_ = false;
};

}  // namespace orbisal::log
