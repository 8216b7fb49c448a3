// General services the program stands on: files, decryption, HTTP, processes, the
// default web browser, threads, random numbers, date-time text and the orderly end.
// Texts are program text (GBK bytes) unless a comment says otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

using Bytes = std::vector<uint8_t>;

// The whole file; nothing when it is missing or unreadable.
std::optional<Bytes> ReadWholeFile(const std::string& path);

// Writes the file beside its place and renames it over the target, so that a failure
// never leaves a half-written file behind; false on failure.
bool WriteFileAtomically(const std::string& path, const Bytes& bytes);

// The program's arguments (without its own name) in UTF-8: on Linux as given, on
// Windows taken from the system's UTF-16 command line.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The configuration cipher (authenticated; key derived from the password). Decrypt
// answers nothing on any failure: wrong password, damaged or truncated data.
std::optional<Bytes> Decrypt(const Bytes& cipherText, const std::string& password);
std::optional<Bytes> Encrypt(const Bytes& plainText, const std::string& password);

// The response body of an HTTP GET; nothing when the fetch fails. Connect and total
// time-outs are bounded.
std::optional<Bytes> HttpFetch(const std::string& url);

struct ProcessInfo {
  uint32_t processId = 0;
  std::string exeName;     // executable file name without folder
  uint64_t startTime = 0;  // the system's start time of the process (clock ticks since boot)
};
// The processes of this process's account (on Windows: of its user, in its session)
// in the order the system lists them; empty when the list cannot be taken. Another
// account's processes are never listed, even for an administrator.
std::vector<ProcessInfo> ListProcesses();
bool TerminateProcessById(uint32_t processId);
// Terminates the process of that listing entry, and only it: when its identifier now
// names a process of another start time, executable name or account (session), nothing
// is done (false). Where the system cannot hold the process while it is checked, the
// checks come right before the termination.
bool TerminateListedProcess(const ProcessInfo& listed);
// Terminates the process whose executable has that name; when that could be another
// process than this one, this process itself is ended.
void TerminateProcessByName(const std::string& exeName);
std::string OwnExecutableName();
uint32_t OwnProcessId();
// Marks this process, for the product's installer and uninstaller, as a running copy
// of the product (on Windows the session's mutex "Local\CityPromo.running.<product>",
// held until the process ends; nothing on Linux, which has no installer).
void MarkProgramRunning(const std::string& product);

// Opens the address in the default web browser (one argument, never a shell). Only
// http: and https: addresses are opened; anything else is said in one line on the
// diagnostic output and not opened (false).
bool OpenInDefaultBrowser(const std::string& url);
// Whether the text is an http: or https: address (either letter case) without control
// characters.
bool IsWebAddress(const std::string& url);
// IsWebAddress, and when it is not, one diagnostic line that says so.
bool AdmitWebAddress(const std::string& url);

// Runs routine beside the caller; no handle is kept.
bool StartThread(void (*routine)());

// Pseudo-random integers, reseeded from the clock.
void ReseedRandom();
int RandomBetween(int low, int high);  // both bounds included

// The local date and time as text, for the progress log.
std::string LocalDateTimeText();

// Diagnostic text output, on standard error and in the diagnostic record
// (services/records.h); nothing reads it back.
void DiagnosticOutput(const std::string& text);

// A cause that stops the program and that the user can act on, reported by the part
// that meets it (an engine module too) and asked for by the program, which names it
// in its message: no browser to start, or a browser that ended at once or never
// answered (with what was seen of it).
enum class StopCause { None, NoBrowserFound, BrowserDidNotAnswer };
struct StopDetail {
  int exitCode = -1;  // how the browser ended: its exit code, -1 when it did not end
  int signal = 0;     // or the signal that ended it (Linux)
  std::string said;   // its first words, UTF-8, on one line
};
void ReportStopCause(StopCause cause, const StopDetail& detail = {});
StopCause ReportedStopCause();
StopDetail ReportedStopDetail();

// Whether the browsers the program starts still run on this system: current Edge and
// Chrome need Windows 10 or later (major version 10, whatever the manifest declares).
// Always true on Linux.
bool BrowsersRunOnThisSystem();
bool BrowsersRunOnWindowsVersion(unsigned major, unsigned minor);

// The orderly end: the registered end routine runs once, then the process exits.
void RegisterEndRoutine(void (*routine)());
[[noreturn]] void EndProgram(int exitCode);

// Clean-ups that must run however the process ends, while it still can: after the
// end routine of an orderly end, before the process terminates itself, and on
// SIGTERM, SIGINT and SIGHUP once CatchEndSignals has run. Each runs at most once.
// A module that registers one removes it before it is unloaded.
void AddEndCleanup(void (*cleanup)());
void RemoveEndCleanup(void (*cleanup)());
// Runs the registered clean-ups now (each once) and forgets them.
void RunEndCleanups();
// SIGTERM, SIGINT and SIGHUP run the clean-ups, then end the process by that signal.
void CatchEndSignals();

// The environment a child process is started with: this one's, without the settings
// that hold secrets (PROMO_CONFIG_PASSWORD). Entries are "NAME=value".
std::vector<std::string> EnvironmentForChildren();
// No core file is written for this process or its children (whose memory can hold
// the configuration password).
void DisableCoreDumps();

}  // namespace services
