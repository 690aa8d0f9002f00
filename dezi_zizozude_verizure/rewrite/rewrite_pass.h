// One demo-writer pass with the CosmeticRewriter from an input demo into an open output
// file, failing when any field error was recorded or a resolved target was never rewritten.
#pragma once

#include <filesystem>
#include <memory>

#include "dezi_zizozude_verizure/config/validated_config.h"
#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/rewrite/cosmetic_rewriter.h"
#include "dezi_zizozude_verizure/verify/target_resolution.h"
#include "dezi_zizozude_verizure/workflow/atomic_output.h"

namespace dezi::rewrite {

// The output file is closed before the result is returned, successful or not.
Result<ReplacementPassReport> run_rewrite_pass(const std::filesystem::path& input, workflow::OutputFile output,
                                               std::shared_ptr<const config::ValidatedConfig> config,
                                               std::shared_ptr<const verify::ResolvedTargets> targets);

}  // namespace dezi::rewrite
