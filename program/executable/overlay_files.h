// The external overlay files named by an overlaid target.
#pragma once

void check_overlay_files();
