// The log observer: every message it receives becomes one line of the log file.
#pragma once

#include "log/CustomTextFileKav.h"
#include "log/SubjectObserverKav.h"

namespace orbisal::log {

class TkavObserverTextFile : public TkavCustomTextFile, public IkavObserver, public IkavFlushable {
public:
    virtual void Update(const std::string& mensaje) override { WriteLine(mensaje); }
    // Progress is not written to the log.
    void UpdateProgress(std::int32_t, std::int32_t, std::int32_t) override {}
    // The buffered lines reach the file (a subject asks before it commits its work).
    void Flush() override { TkavCustomTextFile::Flush(); }
};

}  // namespace orbisal::log
