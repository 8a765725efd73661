// E2ESupport - what the end-to-end tests under Wine stand on: commands run
// on the Linux host (the private Firebird server's tools among them), the
// Firebird service registered as a default instance of Firebird whose
// program starts and stops the private server, a Tamber installation with
// both parts inside the Wine prefix, and the updater's window driven from
// outside (its controls, menu commands and message boxes) as the window
// tests drive it.
#pragma once

#include "WindowDriver.h"

#include "os/WindowsSupport.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

using windowtest::Utf8;
using windowtest::WaitFor;

std::string ReadFile(const fs::path& Path);
void WriteFile(const fs::path& Path, const std::string& Data);

//--- The Linux host -------------------------------------------------------------------

// The Linux path Wine gives a Windows path.
std::string UnixPathOf(const fs::path& WindowsPath);

// A shell command run on the host through /bin/sh: its exit code (-1 when it
// did not finish within the time) and what it wrote to standard output and
// standard error.
struct HostResult {
  int ExitCode = -1;
  std::string Output;
};
HostResult RunOnHost(const std::string& Command, DWORD Milliseconds = 120000);

// isql-fb on the private server's database at the Windows path Database
// (none: the script connects or creates one itself), with the connection
// character set UTF8; its output (errors included).
std::string Isql(const fs::path& Database, const std::string& Sql);
// The first line of the output of a query that selects one value, trimmed.
std::string QueryValue(const fs::path& Database, const std::string& Sql);

//--- The Firebird service ----------------------------------------------------------

// The private Firebird server as a default instance of Firebird 2 that the
// maker's installer put on the computer: the programs list's entry, the
// server's service (FirebirdServerDefaultInstance, SuperServer, whose
// command line names the server folder) and its guardian
// (FirebirdGuardianDefaultInstance), which the updater stops and starts.
// The server folder is the private server's root; its bin folder holds the
// service program (as fbguard.exe and fbserver.exe) and the client bridge's
// module as fbclient.dll. Constructed, the guardian runs (and with it the
// server); destroyed, both are stopped and unregistered.
class FirebirdInstance {
public:
  FirebirdInstance();
  ~FirebirdInstance();
  FirebirdInstance(const FirebirdInstance&) = delete;
  FirebirdInstance& operator=(const FirebirdInstance&) = delete;

  static constexpr const wchar_t* kGuardian = L"FirebirdGuardianDefaultInstance";
  static constexpr const wchar_t* kServer = L"FirebirdServerDefaultInstance";

  // The server folder as discovery reads it, with its trailing backslash.
  static std::string Root();
  // The state of the guardian service (SERVICE_RUNNING, ...), 0 when it cannot be read.
  static DWORD GuardianState();
  // Whether the private server answers on its port.
  static bool ServerAnswers();
  // Starts or stops the guardian as an administrator would; whether it
  // reached the state.
  static bool Start();
  static bool Stop();

  bool Ready() const { return ready_; }

private:
  static void Remove();
  bool ready_ = false;
};

// A Tamber installation with both parts (Program, Resources, DB_Data with a
// WIN1251 database of version 106.1) at Folder, made on the private server
// by scripts/sample-installation.sh; empty text when it was made, else what
// went wrong.
std::string MakeInstallation(const fs::path& Folder);

//--- The updater's window ------------------------------------------------------------

// The window is driven as the window tests drive it (WindowDriver.h).
using windowtest::JoinDesktop;
using windowtest::TextOf;
using windowtest::Updater;
using windowtest::WithCrLf;

// The texts of the entries of a run log file, in order, without their date
// and time.
std::vector<std::string> LogEntries(const std::string& LogFile);

// Saves a picture of the whole screen as ARTIFACT_DIR/Name.png.
void Screenshot(const std::string& Name);

} // namespace e2e
