#include "manifest/grant_table.h"

namespace corvane::manifest {

Permissions grant_permissions() { return {}; }

}  // namespace corvane::manifest
