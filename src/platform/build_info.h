#pragma once
// What this build is, for --version and bug reports.

namespace cvk {

// "0.1.0"
const char* programVersion();
// The source's git revision ("3c7913e0a1b2", "-dirty" when edited), or
// "unknown" when built outside a git checkout.
const char* sourceRevision();
// The Qt version the window was built against, or "" in a build without it.
const char* builtQtVersion();

}  // namespace cvk
