/*
 * Hands out values fixed at build time. A build that does not define CVKEYS_VERSION fails to
 * compile.
 */
#include "platform/build_info.h"

#include "platform/build_revision.h"

#ifndef CVKEYS_VERSION
#error "CVKEYS_VERSION comes from the build"
#endif
#ifndef CVKEYS_QT_VERSION
// Without a Qt version from the build, builtQtVersion() returns an empty string.
#define CVKEYS_QT_VERSION ""
#endif

namespace cvk {

const char* programVersion() { return CVKEYS_VERSION; }
const char* sourceRevision() { return CVKEYS_SOURCE_REVISION; }
const char* builtQtVersion() { return CVKEYS_QT_VERSION; }

}  // namespace cvk
