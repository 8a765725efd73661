// WindowDriver - the updater program's window driven from outside, as a
// user drives it: a copy of the real Updater_Tamber.exe started on the
// test desktop, its window and controls found and read, menu commands,
// button clicks and keys posted as the system posts them, its message
// boxes read and answered. The window tests and the end-to-end tests both
// stand on it.
#pragma once

#include "os/WindowsSupport.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace windowtest {

namespace fs = std::filesystem;

// Polls Condition every 50 ms until it holds or Milliseconds have passed.
bool WaitFor(const std::function<bool()>& Condition, DWORD Milliseconds = 30000);

// A path as UTF-8 text, the form the updater's units take.
std::string Utf8(const fs::path& Path);

// CR LF for every line break, as multi-line boxes hold them.
std::string WithCrLf(const std::string& Text);

// window-test.sh names the virtual desktop in WINDOW_TEST_DESKTOP; the test
// thread joins it, so that it sees the program's windows. Empty name: the
// tests run on the desktop they have (JoinDesktop is then true).
const std::wstring& DesktopName();
bool JoinDesktop();

// A window's text; "<no answer>" when its thread does not answer.
std::string TextOf(HWND Window);

// One run of the program: a copy of the built program in Folder, started
// there on the test desktop with the variables of Env replacing or added to
// the test's environment. Destroyed, the program is asked to close and, if
// it does not, ended.
class Updater {
public:
  explicit Updater(const fs::path& Folder, const std::map<std::wstring, std::wstring>& Env = {});
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The main window, once it is shown.
  HWND Window();
  // A visible top-level window of the program's process with the class
  // Class, or nullptr.
  HWND VisibleWindow(const wchar_t* Class);
  // The control with the identifier Id, at any depth.
  HWND Control(int Id);
  std::string Text(int Id) { return TextOf(Control(Id)); }
  // A menu command or a button click, posted as the system posts them.
  void Command(int Id);

  // The program's visible message box, or nullptr after Milliseconds.
  HWND Box(DWORD Milliseconds = 30000);
  // Every visible box of the program.
  std::vector<HWND> Boxes();
  // The texts of the visible boxes, for a failure message.
  std::string BoxTexts();
  // The program's visible box saying Text, or nullptr after Milliseconds.
  HWND BoxSaying(const std::string& Text, DWORD Milliseconds = 30000);
  // The message of a box (its static text has the id 0xFFFF).
  static std::string BoxText(HWND Box);
  // Presses a button of the box (IDOK, IDYES, IDNO) and waits until it is gone.
  static void Answer(HWND Box, int Button);

  // The password box's text. The system does not give it to other programs
  // while the box hides its characters, so they are shown for the moment.
  std::string Password();

  bool Exited(DWORD Milliseconds);
  DWORD ExitCode();

  // The keyboard: the control with the focus on the program's thread, the
  // focus put on a control as the dialog manager puts it, and keys posted
  // as the system posts them to the focus.
  HWND Focus();
  void FocusOn(int Id);
  static void Key(HWND Target, WPARAM Key);
  // Alt with Letter, as TranslateMessage gives it to the focus.
  static void AltKey(HWND Target, wchar_t Letter);

  // The run log files the program wrote beside itself, and the first of
  // them as UTF-8 text (empty when there is none).
  std::vector<fs::path> LogFiles() const;
  std::string LogFile() const;

private:
  fs::path exe_;
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

} // namespace windowtest
