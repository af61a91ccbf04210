/*
 * Turns recorded engine failures into one-line messages on standard error, each prefixed with the
 * program name by PrintError. ReasonOf picks the wording, and PrintRecordedError adds the subject
 * and, when gVerbose is set, the numeric code.
 */
#include "apps/recoverer-cli/cli_errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "apps/recoverer-cli/device_access.h"
#include "core/streams/output_file.h"
#include "recovery/disk/disk_errors.h"
#include "recovery/engine/restore.h"

bool gVerbose = false;

void PrintError(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("recoverer-cli: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

// The order of the checks matters. A denied drive gets the access advice first, and any errno wins
// over the code's own wording, so errFileAccessDenied with SystemCode set prints the system
// message rather than the EACCES text.
std::string ReasonOf(const TXErrorData& e) {
  // A drive this user may not read: the disk service was asked and did not help.
  if (e.Code == errAccessDenied) return DeviceAccessAdvice();
  if (e.SystemCode != 0) return std::strerror(e.SystemCode);
  switch (e.Code) {
    case errCancelled: return "cancelled";
    case errFileAccessDenied: return std::strerror(EACCES);
    case errDeviceMissing: return "no device or medium (was the card removed?)";
    case errFileNotFound: return std::strerror(ENOENT);
    case errReadPastEnd: return "the data ends before the size it claims";
    case errReadFailed: return "a part of it could not be read";
    case errCreateFile: return "cannot create the file";
    case errRestoreOnSource: return "it is on the card being recovered";
    default: return "failed";
  }
}

void PrintRecordedError(const std::string& fallback, const TXErrorData& e) {
  // An empty Text means the record names no path, so the caller's subject is shown instead.
  const std::string& name = e.Text.empty() ? fallback : e.Text;
  if (gVerbose)
    PrintError("%s: %s (error %d)", name.c_str(), ReasonOf(e).c_str(), e.Code);
  else
    PrintError("%s: %s", name.c_str(), ReasonOf(e).c_str());
}
