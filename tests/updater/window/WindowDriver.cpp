// WindowDriver - the updater program's window driven from outside (see
// WindowDriver.h).
#include "WindowDriver.h"

#include "uMainIds.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace windowtest {

using os::win::Narrow;

// Checks Condition before the deadline, so it runs at least once even with zero Milliseconds. The
// unsigned DWORD subtraction still measures elapsed time correctly when GetTickCount wraps.
bool WaitFor(const std::function<bool()>& Condition, DWORD Milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (Condition()) return true;
    if (GetTickCount() - start > Milliseconds) return false;
    Sleep(50);
  }
}

std::string Utf8(const fs::path& Path) { return Narrow(Path.wstring()); }

// A lone '\r', a lone '\n' and a "\r\n" pair each become one "\r\n". For example, "a\nb\r\nc\rd"
// becomes "a\r\nb\r\nc\r\nd".
std::string WithCrLf(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '\r' || Text[i] == '\n') {
      out += "\r\n";
      if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      out += Text[i];
    }
  }
  return out;
}

const std::wstring& DesktopName() {
  // Read once per process. An unset variable leaves the zeroed buffer, so the name is empty.
  static const std::wstring name = [] {
    wchar_t buffer[256] = {};
    GetEnvironmentVariableW(L"WINDOW_TEST_DESKTOP", buffer, 256);
    return std::wstring(buffer);
  }();
  return name;
}

bool JoinDesktop() {
  // The outcome is cached, so a failed join is not retried. SetThreadDesktop moves only the
  // calling thread.
  static const bool joined = [] {
    if (DesktopName().empty()) return true;
    // Up to 150 tries 100 ms apart, about 15 seconds, for the named desktop to appear.
    for (int i = 0; i < 150; ++i) {
      if (HDESK d = OpenDesktopW(DesktopName().c_str(), 0, FALSE, GENERIC_ALL)) return SetThreadDesktop(d) != FALSE;
      Sleep(100);
    }
    // Now and then the virtual desktop does not come up. A plain desktop of
    // that name serves as well; only closing windows takes longer there.
    std::fprintf(stderr, "note: no virtual desktop; the tests run on a plain one\n");
    HDESK d = CreateDesktopW(DesktopName().c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return d && SetThreadDesktop(d) != FALSE;
  }();
  return joined;
}

// The program's thread may just have come back from one of its long fixed
// waits, which the system takes for a hang: the call waits for it anyway.
std::string TextOf(HWND Window) {
  // 1 << 20 wide characters. WM_GETTEXT's result, the count of characters copied, comes back in
  // length and bounds the conversion.
  std::vector<wchar_t> buffer(1 << 20);
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(Window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_NORMAL,
                           30000, &length))
    return "<no answer>";
  return Narrow(buffer.data(), length);
}

// Copies the built program into Folder, overwriting an earlier copy, and starts that copy with
// Folder as its working folder.
Updater::Updater(const fs::path& Folder, const std::map<std::wstring, std::wstring>& Env) {
  fs::create_directories(Folder);
  exe_ = Folder / "Updater_Tamber.exe";
  fs::copy_file(fs::u8path(UPDATER_EXE), exe_, fs::copy_options::overwrite_existing);

  // The test's environment with Env replacing variables of the same names.
  std::wstring block;
  wchar_t* env = GetEnvironmentStringsW();
  for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
    const std::wstring entry = p;
    // The '=' is searched from index 1, so entries whose names begin with '=' keep that sign in
    // their name.
    const std::wstring name = entry.substr(0, entry.find(L'=', 1));
    bool replaced = false;
    // Names match case-insensitively, as Windows treats variable names.
    for (const auto& [n, v] : Env) replaced = replaced || _wcsicmp(n.c_str(), name.c_str()) == 0;
    if (!replaced) block += entry + L'\0';
  }
  FreeEnvironmentStringsW(env);
  for (const auto& [n, v] : Env) block += n + L"=" + v + L'\0';
  // The block ends with an extra L'\0' after the last entry's terminator, the double null
  // CreateProcessW expects.
  block += L'\0';

  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::wstring desktop = DesktopName();
  // desktop outlives CreateProcessW, so lpDesktop points into live storage.
  if (!desktop.empty()) si.lpDesktop = desktop.data();
  // The path is quoted so that spaces in Folder do not split the command line. CreateProcessW may
  // write to this buffer, hence data() on a non-const string.
  std::wstring command = L"\"" + exe_.wstring() + L"\"";
  if (!CreateProcessW(exe_.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                      block.data(), Folder.wstring().c_str(), &si, &process_))
    ADD_FAILURE() << "the program cannot be started: error " << GetLastError();
}

Updater::~Updater() {
  // A null handle means the start failed and there is nothing to close.
  if (!process_.hProcess) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    // WM_CLOSE goes only to a main window that Window() found earlier. Otherwise the wait simply
    // runs out and the process is ended with code 1.
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 10000) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 1);
      // Gone for sure: the next test starts a copy of its own.
      WaitForSingleObject(process_.hProcess, 10000);
    }
  }
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
}

HWND Updater::VisibleWindow(const wchar_t* Class) {
  HWND w = nullptr;
  // With a null parent, FindWindowExW walks the top-level windows of this thread's desktop, each
  // call continuing after w.
  while ((w = FindWindowExW(nullptr, w, Class, nullptr))) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == process_.dwProcessId && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

HWND Updater::Window() {
  // Only a found window is cached. A nullptr after the 30-second wait lets the next call search
  // again.
  if (!window_) WaitFor([&] { return (window_ = VisibleWindow(MAIN_WINDOW_CLASS)) != nullptr; });
  return window_;
}

namespace {
struct Search {
  int Id;
  HWND Found;
};
BOOL CALLBACK FindControl(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  // EnumChildWindows visits descendants at every depth. Returning FALSE stops at the first match.
  if (GetDlgCtrlID(w) != s->Id) return TRUE;
  s->Found = w;
  return FALSE;
}
} // namespace

HWND Updater::Control(int Id) {
  Search s{Id, nullptr};
  EnumChildWindows(Window(), &FindControl, reinterpret_cast<LPARAM>(&s));
  return s.Found;
}

// A high word of 0 and a null lParam mark the command as coming from a menu.
void Updater::Command(int Id) { PostMessageW(Window(), WM_COMMAND, MAKEWPARAM(Id, 0), 0); }

HWND Updater::Box(DWORD Milliseconds) {
  HWND found = nullptr;
  // "#32770" is the system dialog class that message boxes use.
  WaitFor([&] { return (found = VisibleWindow(L"#32770")) != nullptr; }, Milliseconds);
  return found;
}

std::vector<HWND> Updater::Boxes() {
  std::vector<HWND> found;
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, L"#32770", nullptr))) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == process_.dwProcessId && IsWindowVisible(w)) found.push_back(w);
  }
  return found;
}

std::string Updater::BoxTexts() {
  std::string texts = "the program's boxes:";
  for (HWND box : Boxes()) texts += "\n" + BoxText(box);
  return texts;
}

HWND Updater::BoxSaying(const std::string& Text, DWORD Milliseconds) {
  HWND found = nullptr;
  WaitFor(
      [&] {
        for (HWND box : Boxes())
          if (WithCrLf(BoxText(box)) == WithCrLf(Text)) found = box;
        return found != nullptr;
      },
      Milliseconds);
  return found;
}

std::string Updater::BoxText(HWND Box) { return TextOf(GetDlgItem(Box, 0xFFFF)); }

void Updater::Answer(HWND Box, int Button) {
  PostMessageW(GetDlgItem(Box, Button), BM_CLICK, 0, 0);
  // The click is posted, so this waits up to 10 seconds for the box to be destroyed or hidden. The
  // outcome is not reported.
  WaitFor([&] { return !IsWindow(Box) || !IsWindowVisible(Box); }, 10000);
}

std::string Updater::Password() {
  HWND box = Control(IDC_E_PASSWORD);
  SendMessageW(box, EM_SETPASSWORDCHAR, 0, 0);
  std::string text = TextOf(box);
  // '*' is put back whatever mask the box had before.
  SendMessageW(box, EM_SETPASSWORDCHAR, L'*', 0);
  return text;
}

bool Updater::Exited(DWORD Milliseconds) {
  return WaitForSingleObject(process_.hProcess, Milliseconds) == WAIT_OBJECT_0;
}

DWORD Updater::ExitCode() {
  // GetExitCodeProcess also yields STILL_ACTIVE while the program runs, and the default keeps that
  // value if the call fails.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

HWND Updater::Focus() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // dwThreadId is the program's first thread.
  return GetGUIThreadInfo(process_.dwThreadId, &info) ? info.hwndFocus : nullptr;
}

// With lParam TRUE, wParam is the handle of the control to focus. The message is sent, so the
// focus has moved when this returns.
void Updater::FocusOn(int Id) { SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(Id)), TRUE); }

void Updater::Key(HWND Target, WPARAM Key) {
  PostMessageW(Target, WM_KEYDOWN, Key, 1);
  // A key is held for a moment: a push button takes the mouse capture on
  // Space down, and Wine needs a moment for that before it can release it.
  Sleep(200);
  // Repeat count 1, bit 30 for "was down" and bit 31 for "being released".
  PostMessageW(Target, WM_KEYUP, Key, 1 | (1u << 30) | (1u << 31));
}

// Bit 29 is the context code meaning Alt is held.
void Updater::AltKey(HWND Target, wchar_t Letter) { PostMessageW(Target, WM_SYSCHAR, Letter, 1 | (1u << 29)); }

std::vector<fs::path> Updater::LogFiles() const {
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code overload makes a missing Logs folder yield an empty list instead of throwing.
  // The order is the directory iterator's, so LogFile's "first" follows it.
  for (const auto& e : fs::directory_iterator(exe_.parent_path() / "Logs", ec)) files.push_back(e.path());
  return files;
}

std::string Updater::LogFile() const {
  const std::vector<fs::path> files = LogFiles();
  return files.empty() ? std::string() : Utf8(files.front());
}

} // namespace windowtest
