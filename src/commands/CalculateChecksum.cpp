#include "commands/CalculateChecksum.h"

#include "commands/ErrorLine.h"
#include "commands/PathResolution.h"
#include "foundation/OArray.h"
#include "foundation/Messages.h"
#include "foundation/OStringFunctions.h"
#include "foundation/Path.h"
#include "platform/Files.h"
#include "platform/Processors.h"
#include "scan/Action.h"
#include "scan/ChecksumCalculator.h"
#include "scan/RunOptions.h"

namespace Quillet {

CommandStatus CalculateChecksum(Host& p_host, const char16_t* const* p_aPaths, uint32_t p_nCount, char16_t p_cType,
                                bool p_bHidden, bool p_bSystem, std::unique_ptr<State>& p_pResult,
                                const ScanOptions& p_options) {
  // Every pattern is checked, and each bad one reported, before any path is looked at.
  RunOptions run;
  bool badPattern = false;
  for (uint32_t k = 0; k < p_options.nExclude; ++k) {
    const char16_t* pattern = p_options.aExclude[k];
    if (run.exclude.Add(pattern, OStringFunctions::Length(pattern))) continue;
    if (ReportError(p_host, SubjectOf(ErrorKind::InvalidPattern, 0, pattern), MessageText(Message::InvalidPattern), pattern) == CommandStatus::Stopped)
      return CommandStatus::Stopped;
    badPattern = true;
  }
  if (badPattern) return CommandStatus::Failed;

  OArray<OString<char16_t>> fileRoots;
  OArray<OString<char16_t>> directoryRoots;
  bool failed = false;
  for (uint32_t k = 0; k < p_nCount; ++k) {
    OString<char16_t> path = ResolvePath(p_host, p_aPaths[k]);
    // A root is followed if it is a link: its own attributes are those of the target.
    uint32_t attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (ReportError(p_host, SubjectOf(ErrorKind::PathNotFound, 0, path.GetString()), MessageText(Message::PathNotFound), path.GetString()) == CommandStatus::Stopped) return CommandStatus::Stopped;
      failed = true;
      continue;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      Path::PathRemoveBackslashW(path);
      directoryRoots.Add(path);
    } else {
      fileRoots.Add(path);
    }
  }
  // A path that is not there fails the scan, unless unreadable entries are skipped:
  // then the snapshot is of the others (none at all when none is there).
  if (failed && (!p_options.bSkipUnreadable || fileRoots.GetLength() + directoryRoots.GetLength() == 0))
    return CommandStatus::Failed;

  auto state = std::make_unique<State>();
  state->m_cType = p_cType;
  bool ok;
  {
    CalculateChecksumAction action(p_host);
    action.m_bSkipUnreadable = p_options.bSkipUnreadable;
    run.nWorkers = p_options.nThrottleLimit != 0 ? p_options.nThrottleLimit : GetUsableProcessorCount();
    run.bOneFileSystem = p_options.bOneFileSystem;
    run.bSkipUnreadable = p_options.bSkipUnreadable;
    ChecksumCalculator calculator(p_cType, run.nWorkers);
    // Only checksums of the same kind can be taken over; 'd' and 'n' read no file anyway.
    const State* reference = p_options.pReference;
    if (reference != nullptr && reference->m_cType == p_cType && calculator.ReadsContent()) run.pReference = reference;
    run.bSecurity = p_options.bSecurity;
    state->Process(p_bHidden, p_bSystem, &action, &calculator, &run);
    ok = true;
    for (uint32_t k = 0; ok && k < fileRoots.GetLength(); ++k) ok = state->AddFile(fileRoots[k]);
    for (uint32_t k = 0; ok && k < directoryRoots.GetLength(); ++k) ok = state->AddDirectory(directoryRoots[k]);
    state->EndScan();
  }
  // Skipping unreadable roots may leave none: then there is no snapshot either.
  if (ok && state->m_aCheckItems.GetLength() == 0 && p_nCount != 0) ok = false;
  // A complete snapshot is held packed.
  if (ok) state->Pack();
  if (p_host.IsStopping()) return CommandStatus::Stopped;
  if (!ok) return CommandStatus::Failed;
  p_pResult = std::move(state);
  return CommandStatus::Ok;
}

}  // namespace Quillet
