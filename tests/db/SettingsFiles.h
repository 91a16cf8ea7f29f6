// Points the known folders at a temporary folder for one test and writes the suite's settings
// file there.
#pragma once

#include <string>

#include "TestSupport.h"

namespace orbisal::test {

class SettingsFolders {
public:
    SettingsFolders();
    ~SettingsFolders();
    SettingsFolders(const SettingsFolders&) = delete;
    SettingsFolders& operator=(const SettingsFolders&) = delete;

    std::string MachineFile() const { return dir_ / "machine/Quorvane/ProgramData.xml"; }
    std::string UserFile() const { return dir_ / "user/Quorvane/ProgramData.xml"; }
    void WriteMachine(const std::string& xml) const { WriteFile(MachineFile(), xml); }
    // A ProgramData.xml whose LocalMachine root holds the given connection elements.
    static std::string WithConnections(const std::string& connections);
    // One connection element (values in UTF-8, names as elements).
    static std::string Connection(const std::string& element, const std::string& server, int type,
                                  const std::string& folder);

private:
    TempDir dir_;
    std::string savedDirs_, savedHome_;
};

}  // namespace orbisal::test
