// repair_terminal_phase: the terminal-phase tool's library operation. Rewrites every
// game-rules m_gamePhase 5 (terminal) into 3 (live), proves by a second audit and a frame
// timeline comparison that nothing else changed, and commits the output only then.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/terminal_phase/phase_audit.h"

namespace dezi::terminal_phase {

struct TerminalPhaseReport {
  uint32_t schema_version = 1;
  bool changed = false;
  std::string input_sha256;
  std::optional<std::string> output_sha256;
  int32_t replacement_phase = kLivePhase;
  PhaseAudit input;
  PhaseAudit output;
  uint64_t rewritten_fields = 0;
};

// The phase audit of a demo: a full writer pass with an audit-only PhaseRewriter into a
// byte counter, so it sees exactly what the repair sees. Nothing is written.
Result<PhaseAudit> audit(const std::filesystem::path& demo);

// Never modifies the input and never replaces an existing output. A demo without terminal
// values gives changed=false and no output file; after any failure neither the output nor a
// temporary file exists.
Result<TerminalPhaseReport> repair_terminal_phase(const std::filesystem::path& input,
                                                  const std::filesystem::path& output);

// The report as one line of compact JSON (no line break).
std::string terminal_phase_report_json(const TerminalPhaseReport& report);

}  // namespace dezi::terminal_phase
