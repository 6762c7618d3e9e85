// The panel's run: a whole run of the program's own code on an emulated PC
// of its own (no screen, no sound, no waits), from which the findings of
// model/panel_findings.h are taken.
#pragma once

#include <string>

#include "pack/model/panel_findings.h"
#include "platform/emulated_pc/host_io.h"
#include "platform/emulated_pc/machine_settings.h"

// The machine the packer runs the program on: kvnx's defaults, no waits.
PcSettings panel_settings();

// Runs the program named `name` in the host directory `dir` (C:'s current
// directory) to its end. A run that ends in an error is refused with the
// panel's message.
PanelFindings run_panel(HostFiles &files, const std::string &dir,
                        const std::string &name, const PcSettings &settings);
